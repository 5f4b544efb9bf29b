#include "watch/TicketFilter.h"

#include <QRegularExpression>

namespace {

// Folds text into out, one character for one, the way Unicode's compatibility
// normalisation and case folding fold the characters cells are made of almost
// always: ASCII, the common Chinese characters and the full-width forms of
// ASCII. False at the first other character: the caller then asks Qt. The
// first look at a long list folds thousands of rows, too many for Qt's
// general path within a keystroke.
bool foldCommon(QStringView text, QChar* out) {
    for (QChar ch : text) {
        char16_t code = ch.unicode();
        if (code >= 0xFF01 && code <= 0xFF5E)
            code -= 0xFF01 - 0x21;  // full-width ASCII
        else if (code == 0x3000)
            code = u' ';  // ideographic space
        else if (code >= 0x80 && !(code >= 0x4E00 && code <= 0x9FFF))
            return false;
        if (code >= u'A' && code <= u'Z') code += u'a' - u'A';
        *out++ = QChar(code);
    }
    return true;
}

QString foldByQt(const QString& text) {
    return text.normalized(QString::NormalizationForm_KC).toCaseFolded();
}

}  // namespace

QString FoldForFilter(QStringView text) {
    QString folded(text.size(), Qt::Uninitialized);
    if (foldCommon(text, folded.data())) return folded;
    return foldByQt(text.toString());
}

QStringList FilterWords(QStringView text) {
    // Folded first, so a full-width blank splits words like a plain one.
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return FoldForFilter(text).split(blanks, Qt::SkipEmptyParts);
}

bool TTicketFilter::SetText(QStringView text) {
    QStringList words;
    QStringList leftOut;
    for (QString& word : FilterWords(text)) {
        if (!word.startsWith(QLatin1Char('-')))
            words << std::move(word);
        else if (word.size() > 1)
            leftOut << word.mid(1);
    }
    if (words == FWords && leftOut == FLeftOut) return false;
    FWords = std::move(words);
    FLeftOut = std::move(leftOut);
    return true;
}

bool TTicketFilter::Accepts(int row, const TTicketListing& listing) const {
    if (!IsActive()) return true;
    const auto at = static_cast<size_t>(row);
    if (at >= FFoldedRows.size()) FFoldedRows.resize(at + 1);
    QString& folded = FFoldedRows[at];
    if (folded.isNull()) folded = FoldedCells(listing);
    for (const QString& word : FWords)
        if (!folded.contains(word)) return false;
    for (const QString& word : FLeftOut)
        if (folded.contains(word)) return false;
    return true;
}

QString TTicketFilter::FoldedCells(const TTicketListing& listing) {
    qsizetype length = TTicketListing::ColumnCount - 1;  // the line breaks
    for (const QString& cell : listing.Cells) length += cell.size();
    QString folded(length, Qt::Uninitialized);
    QChar* at = folded.data();
    for (size_t column = 0; column < listing.Cells.size(); ++column) {
        const QString& cell = listing.Cells[column];
        if (column > 0) *at++ = QLatin1Char('\n');
        if (!foldCommon(cell, at))
            return foldByQt(
                QStringList(listing.Cells.begin(), listing.Cells.end()).join(QLatin1Char('\n')));
        at += cell.size();
    }
    return folded;
}

void TTicketFilter::Forget() {
    FFoldedRows = std::vector<QString>();
}
