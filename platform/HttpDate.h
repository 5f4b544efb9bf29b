#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>

// HTTP's dates, read and written by Qt Network's own rules.

// An HTTP date in any of its three forms ("Sun, 06 Nov 1994 08:49:37 GMT",
// "Sunday, 06-Nov-94 08:49:37 GMT", "Sun Nov  6 08:49:37 1994") as a UTC
// time; null when the text is none of them.
QDateTime ParseHttpDate(QByteArrayView text);

// The preferred form of a time, "Sun, 06 Nov 1994 08:49:37 GMT".
QByteArray FormatHttpDate(const QDateTime& time);

// How far ahead a server may put off our next request: a site that asks for
// longer is asked again after this all the same.
constexpr qint64 kMaxRetryAfterSeconds = 6 * 60 * 60;

// When a Retry-After value lets us ask again: a whole number of seconds from
// now, or an HTTP date; never before now nor more than kMaxRetryAfterSeconds
// after it. Null when the value is neither.
QDateTime RetryAfterTime(QByteArrayView value, const QDateTime& now);
