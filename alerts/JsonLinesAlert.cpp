/*
 * Formats a refresh's new offers into one buffer, writes it to the given stream and signals when
 * that fails.
 */
#include "alerts/JsonLinesAlert.h"

#include "watch/ListingFormats.h"
#include "watch/WatchService.h"

TJsonLinesAlert::TJsonLinesAlert(TWatchService& Service, std::FILE* Out, QObject* parent)
    : QObject(parent), FOut(Out) {
    connect(&Service, &TWatchService::NewOffers, this, &TJsonLinesAlert::Write);
}

void TJsonLinesAlert::Write(const TNewOffers& Found) {
    QByteArray lines;
    for (const TTicketListing& listing : Found.Offers)
        lines += FormatListingLine(listing, Found.Text);
    const auto size = static_cast<size_t>(lines.size());
    // The flush gets the lines to a reader at once; a short write and a failed flush both count as
    // failure.
    if (std::fwrite(lines.constData(), 1, size, FOut) == size && std::fflush(FOut) == 0) return;
    emit WriteFailed();
}
