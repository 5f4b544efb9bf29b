#include "platform/HttpDate.h"

#include <QNetworkRequest>
#include <algorithm>

// Qt parses and writes HTTP dates for the headers it knows; Last-Modified
// carries the same date syntax as every other date header.
QDateTime ParseHttpDate(QByteArrayView text) {
    QNetworkRequest carrier;
    carrier.setRawHeader("Last-Modified", text.trimmed().toByteArray());
    QDateTime time = carrier.header(QNetworkRequest::LastModifiedHeader).toDateTime();
    if (!time.isValid()) return QDateTime();
    time = time.toUTC();
    // The RFC 850 form ("06-Nov-94") has a two-digit year, which Qt puts in
    // the 1900s; HTTP wants the latest such year no more than 50 years ahead.
    if (text.contains('-')) {
        const QDateTime latest = QDateTime::currentDateTimeUtc().addYears(50);
        while (time.addYears(100) <= latest) time = time.addYears(100);
    }
    return time;
}

QByteArray FormatHttpDate(const QDateTime& time) {
    QNetworkRequest carrier;
    carrier.setHeader(QNetworkRequest::LastModifiedHeader, time.toUTC());
    return carrier.rawHeader("Last-Modified");
}

QDateTime RetryAfterTime(QByteArrayView value, const QDateTime& now) {
    const QByteArrayView text = value.trimmed();
    const QDateTime latest = now.addSecs(kMaxRetryAfterSeconds);
    if (!text.isEmpty() &&
        std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        // More digits than the cap has can only mean more than the cap.
        if (text.size() > 9) return latest;
        return std::min(now.addSecs(text.toLongLong()), latest);
    }
    const QDateTime date = ParseHttpDate(text);
    if (!date.isValid()) return QDateTime();
    return std::clamp(date, now, latest);
}
