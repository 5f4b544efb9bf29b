/*
 * Prints a watch's figures once, as text or JSON, keeping the event loop running only until the
 * store answers. RunStatsCommand hands LoadStats a callback that formats the figures, writes them
 * and ends the loop; the exit status comes back through a local variable that the callback sets.
 * Both formats take the rounded median through the same helper, so they show the same value for
 * it.
 */
#include "cli/StatsCommand.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <cmath>

#include "watch/OfferStore.h"
#include "watch/WatchStats.h"

namespace {

template <typename TCounts>
QJsonArray JsonCounts(const TCounts& Counts) {
    QJsonArray array;
    for (const int count : Counts) array.append(count);
    return array;
}

// Counts of 0, 2 and 1 become "0 2 1", so a row stays on its "name: value" line.
template <typename TCounts>
QString TextCounts(const TCounts& Counts) {
    QStringList numbers;
    for (const int count : Counts) numbers << QString::number(count);
    return numbers.join(QLatin1Char(' '));
}

// A median to a tenth of a minute: the refresh interval bounds it anyway.
double Rounded(double Minutes) {
    // 12.34 is scaled to 123.4, rounded to 123 and comes back as 12.3.
    return std::round(Minutes * 10) / 10;
}

}  // namespace

// The match is exact and case-sensitive: "JSON" or an empty name gives nothing.
std::optional<TStatsFormat> StatsFormatNamed(QStringView Name) {
    if (Name == u"text") return TStatsFormat::Text;
    if (Name == u"json") return TStatsFormat::Json;
    return std::nullopt;
}

QByteArray FormatWatchStats(const TWatchStats& Stats, TStatsFormat Format) {
    if (Format == TStatsFormat::Json) {
        // QJsonObject keeps its keys sorted, so "days" is printed first whatever the order here.
        const QJsonObject figures{
            {QStringLiteral("new_by_hour"), JsonCounts(Stats.NewByHour)},
            {QStringLiteral("new_by_weekday"), JsonCounts(Stats.NewByWeekday)},
            {QStringLiteral("listed_minutes_median"),
             Stats.ListedMinutesMedian ? QJsonValue(Rounded(*Stats.ListedMinutesMedian))
                                       : QJsonValue(QJsonValue::Null)},
            {QStringLiteral("offers"), Stats.Offers},
            {QStringLiteral("days"), Stats.Days},
            {QStringLiteral("interval_minutes"), Stats.IntervalMinutes},
        };
        return QJsonDocument(figures).toJson(QJsonDocument::Compact) + '\n';
    }
    // A missing median is not zero: it shows as "-" here and as null in the JSON.
    const QString median = Stats.ListedMinutesMedian
                               ? QString::number(Rounded(*Stats.ListedMinutesMedian))
                               : QStringLiteral("-");
    const QStringList lines{
        WatchStatsSentence(Stats),
        QStringLiteral("new_by_hour: ") + TextCounts(Stats.NewByHour),
        QStringLiteral("new_by_weekday: ") + TextCounts(Stats.NewByWeekday),
        QStringLiteral("listed_minutes_median: ") + median,
        QStringLiteral("offers: %1").arg(Stats.Offers),
        QStringLiteral("days: %1").arg(Stats.Days),
        QStringLiteral("interval_minutes: %1").arg(Stats.IntervalMinutes),
    };
    return (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
}

int RunStatsCommand(const QString& Text, TStatsFormat Format, int IntervalMinutes,
                    const QString& StorePath, std::FILE* Out, std::FILE* Err) {
    const auto nothing = [&] {
        std::fprintf(Err, "PelmoSearch: nothing is recorded for %s\n", Text.toUtf8().constData());
        return 1;
    };
    // Asking must not make a store where there is none.
    if (StorePath.isEmpty() || !QFileInfo::exists(StorePath)) return nothing();
    TOfferStore store(StorePath);
    int status = 1;
    // The callback has to come from the running loop: QCoreApplication::exit does nothing before
    // exec has started, and exec would then go on waiting. The locals captured by reference live
    // on because this function stays in exec meanwhile.
    store.LoadStats(Text, QDateTime::currentDateTime(), IntervalMinutes, &store,
                    [&](const TWatchStats& Stats) {
                        // Held decides, not Offers: a watch with something held prints its figures
                        // even when the other counts are zero.
                        if (Stats.Held == 0) {
                            status = nothing();
                        } else {
                            std::fputs(FormatWatchStats(Stats, Format).constData(), Out);
                            std::fflush(Out);
                            status = 0;
                        }
                        QCoreApplication::exit(status);
                    });
    QCoreApplication::exec();
    return status;
}
