#pragma once

#include <QString>
#include <QStringView>
#include <cstdio>
#include <optional>

struct TWatchStats;

// How --stats prints a watch's figures.
enum class TStatsFormat { Text, Json };
std::optional<TStatsFormat> StatsFormatNamed(QStringView Name);

// The figures as --stats prints them, UTF-8 with a final line break.
//   json: one object: new_by_hour (24 counts, from midnight), new_by_weekday
//         (7, Monday first), listed_minutes_median (null while none went),
//         offers, days, interval_minutes.
//   text: the sentence, then one "name: value" line for each of those.
QByteArray FormatWatchStats(const TWatchStats& Stats, TStatsFormat Format);

// The figures of the watch of Text from the store at StorePath, without a
// window; asking makes no store where there is none. Needs a QCoreApplication. Returns
// the exit status: 0 printed, 1 the store holds nothing for Text.
int RunStatsCommand(const QString& Text, TStatsFormat Format, int IntervalMinutes,
                    const QString& StorePath, std::FILE* Out, std::FILE* Err);
