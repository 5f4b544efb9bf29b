/*
 * Builds the summary texts and flattens a title by putting a space in place of each breaking or
 * control character.
 */
#include "alerts/NoticeTexts.h"

QString NewOffersSummary(int Count, const QString& WatchedText) {
    // The watched text is appended after arg() has run, so a "%1" in it stays as written.
    return QStringLiteral("新增%1条转让信息: ").arg(Count) + WatchedText;
}

QString QuietHoursSummary(int Count) {
    return QStringLiteral("免打扰期间新增%1条").arg(Count);
}

QString OneLine(QString Title) {
    for (QChar& ch : Title)
        if (ch.category() == QChar::Other_Control || ch.category() == QChar::Separator_Line ||
            ch.category() == QChar::Separator_Paragraph)
            ch = QLatin1Char(' ');
    return Title;
}
