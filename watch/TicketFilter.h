#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <vector>

#include "search/TicketListing.h"

// Text as the filter compares it: compatibility forms made plain (full-width
// digits, letters and blanks, as an input method types them, become their
// half-width forms) and letters in one case. Chinese is left as it is.
QString FoldForFilter(QStringView text);

// The words of a filter text, folded: the text split at blanks.
QStringList FilterWords(QStringView text);

// Which listings pass the words the user typed: a listing passes when every
// word occurs in at least one of its cells, and no word written with a
// leading '-' occurs in any (a '-' alone leaves nothing out, so the list holds
// still while the word after it is typed). No words lets every listing pass.
// Each listing is folded once, the first time a filter looks at it, so a
// keystroke costs one substring search per word and listing.
class TTicketFilter {
public:
    // Takes the words of text; false when they are the words already held.
    bool SetText(QStringView text);
    bool IsActive() const { return !FWords.isEmpty() || !FLeftOut.isEmpty(); }

    // Whether the listing at row of its list passes. Rows are numbered as in
    // their list, which keeps its numbering until Forget().
    bool Accepts(int row, const TTicketListing& listing) const;
    // The rows were emptied or numbered anew: the folded rows are let go.
    void Forget();

private:
    static QString FoldedCells(const TTicketListing& listing);

    QStringList FWords;
    QStringList FLeftOut;  // the words after a '-', without it
    // Each row's cells folded and joined by a line break, which no word holds,
    // so a word never matches across two cells.
    mutable std::vector<QString> FFoldedRows;
};
