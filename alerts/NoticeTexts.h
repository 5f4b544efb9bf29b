#pragma once

#include <QString>

// Texts that tell of new offers away from the list, the same on every
// channel: the desktop's notification and the phone's push.

// The summary of Count new offers of the watched text.
QString NewOffersSummary(int Count, const QString& WatchedText);
// The summary of the Count new offers held back during the quiet hours.
QString QuietHoursSummary(int Count);

// A title from the site as one line of a message, whatever it holds: line
// breaks would add lines, and a NUL would cut the message and the titles after it.
QString OneLine(QString Title);
