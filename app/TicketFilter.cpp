#include "TicketFilter.h"

#include <QRegularExpression>

namespace {

// Plain ASCII and the common Chinese characters are their own folded form;
// cells are mostly made of them, so they skip the normalisation.
bool foldsByCaseAlone(QStringView text) {
    for (QChar ch : text) {
        const char16_t code = ch.unicode();
        if (code >= 0x80 && !(code >= 0x4E00 && code <= 0x9FFF)) return false;
    }
    return true;
}

}  // namespace

QString FoldForFilter(QStringView text) {
    if (foldsByCaseAlone(text)) return text.toString().toCaseFolded();
    return text.toString().normalized(QString::NormalizationForm_KC).toCaseFolded();
}

QStringList FilterWords(QStringView text) {
    // Folded first, so a full-width blank splits words like a plain one.
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return FoldForFilter(text).split(blanks, Qt::SkipEmptyParts);
}

bool TTicketFilter::SetText(QStringView text) {
    QStringList words = FilterWords(text);
    if (words == FWords) return false;
    FWords = std::move(words);
    return true;
}

bool TTicketFilter::Accepts(int row, const TTicketListing& listing) const {
    if (FWords.isEmpty()) return true;
    const auto at = static_cast<size_t>(row);
    if (at >= FFoldedRows.size()) FFoldedRows.resize(at + 1);
    QString& folded = FFoldedRows[at];
    if (folded.isNull()) {
        QString joined = listing.Cells[0];
        for (size_t column = 1; column < listing.Cells.size(); ++column)
            joined += QLatin1Char('\n') + listing.Cells[column];
        folded = FoldForFilter(joined);  // never null: it holds the line breaks
    }
    for (const QString& word : FWords)
        if (!folded.contains(word)) return false;
    return true;
}

void TTicketFilter::Forget() {
    FFoldedRows = std::vector<QString>();
}
