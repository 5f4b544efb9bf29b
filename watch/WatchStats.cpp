/*
 * Turns the stored offers of one watch into figures, and the figures into words. ComputeWatchStats
 * first has JoinReposts merge re-posted offers into spans, then counts the spans by the local hour
 * and weekday they began and collects how long the finished ones stayed listed. WatchStatsSentence
 * puts the result into a Chinese sentence, taking its hours from BusyHours, while CountListedBins
 * sorts the same durations into the bins of ListedBins. Apart from that constant table nothing is
 * kept between calls.
 */
#include "watch/WatchStats.h"

#include <QStringList>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <tuple>

#include "watch/OfferNews.h"

namespace {

constexpr qint64 kMsecsPerMinute = 60 * 1000;
constexpr qint64 kMsecsPerDay = 24 * 60 * kMsecsPerMinute;

// One offer from its first sighting to its last going: its re-posts under
// new addresses are the same offer.
struct TOfferSpan {
    qint64 Start;
    // Points into the History given to JoinReposts, so that vector must outlive the span
    // unchanged.
    const TStoredOffer* Last;
};

using TOfferKey = std::tuple<QString, QString, QString, QString>;

// Offers are the same when their first four cells are equal; the address plays no part.
TOfferKey KeyOf(const TStoredOffer& Offer) {
    const auto& cells = Offer.Listing.Cells;
    return {cells[0], cells[1], cells[2], cells[3]};
}

// Whether Later is a re-post of the offer Span ended with: the same offer,
// come again under a new address after it went, within the re-post window.
bool IsRepostOf(const TOfferSpan& Span, const TStoredOffer& Later) {
    const TStoredOffer& last = *Span.Last;
    // An offer still listed cannot have been re-posted, so a twin seen beside it gets a span of
    // its own.
    if (!last.IsGone()) return false;
    const qint64 at = Later.FirstSeen.toMSecsSinceEpoch();
    // The window is counted from when the offer was last seen, not from when it was found gone; a
    // gap of exactly the window still joins.
    return last.GoneSince.toMSecsSinceEpoch() <= at &&
           at - last.LastSeen.toMSecsSinceEpoch() <=
               std::chrono::milliseconds(RepostWindow).count();
}

std::vector<TOfferSpan> JoinReposts(const std::vector<TStoredOffer>& History) {
    std::vector<const TStoredOffer*> byFirstSeen;
    byFirstSeen.reserve(History.size());
    for (const TStoredOffer& offer : History) byFirstSeen.push_back(&offer);
    // Oldest first, so that a re-post meets the span it continues, and the spans come out ordered
    // by Start, which ComputeWatchStats relies on.
    std::stable_sort(byFirstSeen.begin(), byFirstSeen.end(), [](auto* a, auto* b) {
        return a->FirstSeen.toMSecsSinceEpoch() < b->FirstSeen.toMSecsSinceEpoch();
    });
    std::vector<TOfferSpan> spans;
    // Holds indices rather than pointers, because spans moves its elements as it grows.
    std::map<TOfferKey, std::vector<size_t>> spansOf;
    for (const TStoredOffer* offer : byFirstSeen) {
        std::vector<size_t>& same = spansOf[KeyOf(*offer)];
        const auto repost = std::find_if(
            same.begin(), same.end(), [&](size_t span) { return IsRepostOf(spans[span], *offer); });
        if (repost != same.end()) {
            // Start stays, so the span's duration also covers the gap between the posts.
            spans[*repost].Last = offer;
            continue;
        }
        same.push_back(spans.size());
        spans.push_back({offer->FirstSeen.toMSecsSinceEpoch(), offer});
    }
    return spans;
}

// Sorted must be ascending and not empty. An even count gives the mean of the middle two: 10, 20,
// 40, 90 gives 30.
double Median(const std::vector<double>& Sorted) {
    const size_t middle = Sorted.size() / 2;
    return Sorted.size() % 2 == 1 ? Sorted[middle] : (Sorted[middle - 1] + Sorted[middle]) / 2;
}

QString ShownDuration(double Minutes) {
    if (Minutes < 120)
        return QStringLiteral("%1分钟").arg(std::max<qint64>(1, std::llround(Minutes)));
    // Dividing by 6, rounding and dividing by 10 gives hours to one decimal: 150 minutes becomes
    // 25, then 2.5. Days work alike with 144, a tenth of a day in minutes.
    if (Minutes < 48 * 60) return QStringLiteral("%1小时").arg(std::round(Minutes / 6) / 10);
    return QStringLiteral("%1天").arg(std::round(Minutes / 144) / 10);
}

}  // namespace

TWatchStats ComputeWatchStats(const std::vector<TStoredOffer>& History, const QDateTime& Now,
                              int IntervalMinutes) {
    TWatchStats stats;
    stats.Held = int(History.size());
    stats.IntervalMinutes = IntervalMinutes;
    // Below here spans.front() needs at least one offer.
    if (History.empty()) return stats;

    const qint64 now = Now.toMSecsSinceEpoch();
    const qint64 since = now - TWatchStats::MostDays * kMsecsPerDay;
    const std::vector<TOfferSpan> spans = JoinReposts(History);
    // The first refresh of a watch finds what was listed before it began:
    // those offers did not come then.
    const qint64 firstRefresh = spans.front().Start;
    // The days on the calendar since the first refresh, today's included.
    const qint64 calendarDays = QDateTime::fromMSecsSinceEpoch(firstRefresh)
                                    .toLocalTime()
                                    .date()
                                    .daysTo(Now.toLocalTime().date()) +
                                1;
    // The clamp is needed at both ends: a first refresh just under 30 days ago can touch 31
    // calendar dates, and a clock set back could give less than one.
    stats.Days = firstRefresh <= since
                     ? TWatchStats::MostDays
                     : int(std::clamp<qint64>(calendarDays, 1, TWatchStats::MostDays));
    for (const TOfferSpan& span : spans) {
        // Spans that began in the very millisecond of the first refresh are left out, as are those
        // beyond the 30 days or after Now.
        if (span.Start == firstRefresh || span.Start <= since || span.Start > now) continue;
        ++stats.Offers;
        const QDateTime cameLocal = QDateTime::fromMSecsSinceEpoch(span.Start).toLocalTime();
        ++stats.NewByHour[cameLocal.time().hour()];
        // Qt numbers weekdays from 1 for Monday, the array from 0.
        ++stats.NewByWeekday[cameLocal.date().dayOfWeek() - 1];
        if (span.Last->IsGone())
            stats.ListedMinutes.push_back(
                double(span.Last->GoneSince.toMSecsSinceEpoch() - span.Start) / kMsecsPerMinute);
    }
    std::sort(stats.ListedMinutes.begin(), stats.ListedMinutes.end());
    if (!stats.ListedMinutes.empty()) stats.ListedMinutesMedian = Median(stats.ListedMinutes);
    return stats;
}

const std::vector<TListedBin>& ListedBins() {
    // Bounds must ascend, since CountListedBins takes the first bin that fits; the infinite last
    // one catches whatever is longer.
    static const std::vector<TListedBin> bins{
        {15, "≤15分", "15分钟内"},     {30, "15–30分", "15到30分钟"}, {60, "30–60分", "30到60分钟"},
        {120, "1–2时", "1到2小时"},    {360, "2–6时", "2到6小时"},    {1440, "6–24时", "6到24小时"},
        {INFINITY, ">1天", "1天以上"},
    };
    return bins;
}

// The result runs parallel to ListedBins. Upper bounds are inclusive: 15 minutes falls in the
// first bin, 15.5 in the second.
std::vector<int> CountListedBins(const std::vector<double>& ListedMinutes) {
    const std::vector<TListedBin>& bins = ListedBins();
    std::vector<int> counts(bins.size(), 0);
    for (const double minutes : ListedMinutes) {
        const auto bin = std::find_if(bins.begin(), bins.end(), [&](const TListedBin& b) {
            return minutes <= b.UpToMinutes;
        });
        ++counts[size_t(bin - bins.begin())];
    }
    return counts;
}

QStringList BusyHours(const std::array<int, 24>& NewByHour) {
    int total = 0;
    for (const int count : NewByHour) total += count;
    // An hour stands out with half again as many offers as the average hour.
    const auto busy = [&](int hour) {
        // The wrap lets callers pass -1 for 23 and 24 or more for the hours after midnight.
        const int count = NewByHour[size_t((hour + 24) % 24)];
        // This is count >= 1.5 * total / 24 in whole numbers: with 48 offers the average is 2, and
        // an hour needs 3. The minimum of 2 keeps a lone offer from standing out.
        return count >= 2 && count * 24 * 2 >= total * 3;
    };
    if (total == 0) return {};
    struct TRun {
        int First, Hours, Offers;
    };
    std::vector<TRun> runs;
    // Runs start at a busy hour after a quiet one; one may go over midnight.
    for (int hour = 0; hour < 24; ++hour) {
        // Not all 24 hours can be half again above their own average, so each run has a quiet hour
        // before it and is found once. With 23 and 0 busy, hour 0 is skipped here and the run
        // starts at 23.
        if (!busy(hour) || busy(hour - 1)) continue;
        TRun run{hour, 0, 0};
        while (run.Hours < 24 && busy(hour + run.Hours)) {
            run.Offers += NewByHour[size_t((hour + run.Hours) % 24)];
            ++run.Hours;
        }
        runs.push_back(run);
    }
    // Keeps the two runs with the most offers, the earlier on a tie, before the second sort
    // restores clock order.
    std::stable_sort(runs.begin(), runs.end(),
                     [](const TRun& a, const TRun& b) { return a.Offers > b.Offers; });
    if (runs.size() > 2) runs.resize(2);
    std::sort(runs.begin(), runs.end(),
              [](const TRun& a, const TRun& b) { return a.First < b.First; });
    QStringList shown;
    for (const TRun& run : runs) {
        // The end is exclusive: 23 and 0 busy gives 25, shown as 23–1, while hour 23 alone ends at
        // 24 and stays 24.
        const int end = run.First + run.Hours;
        shown << QStringLiteral("%1–%2点").arg(run.First).arg(end > 24 ? end - 24 : end);
    }
    return shown;
}

QString WatchStatsSentence(const TWatchStats& Stats) {
    QStringList parts;
    parts << QStringLiteral("近%1天新增%2条").arg(Stats.Days).arg(Stats.Offers);
    const QStringList busy = BusyHours(Stats.NewByHour);
    if (Stats.Offers > 0)
        parts << (busy.isEmpty()
                      ? QStringLiteral("出现时间没有明显集中")
                      : QStringLiteral("多在%1出现").arg(busy.join(QStringLiteral("和"))));
    if (Stats.ListedMinutesMedian)
        parts << QStringLiteral("一半在%1内下架").arg(ShownDuration(*Stats.ListedMinutesMedian));
    else if (Stats.Offers > 0)
        parts << QStringLiteral("还没有下架的");
    // A single arg fills both %1 marks, so the interval is also given as the margin of error.
    return parts.join(QStringLiteral(", ")) +
           QStringLiteral("。以刷新间隔%1分钟计, 误差约±%1分钟。").arg(Stats.IntervalMinutes);
}
