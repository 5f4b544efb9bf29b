#pragma once

#include <QObject>
#include <cstdio>

class TWatchService;
struct TNewOffers;

// Writes each new offer to Out at once as a line of JSON, for a watch
// without a window (a script, a service's journal).
class TJsonLinesAlert : public QObject {
    Q_OBJECT

public:
    TJsonLinesAlert(TWatchService& Service, std::FILE* Out, QObject* parent = nullptr);

signals:
    // Out would not take the lines.
    void WriteFailed();

private:
    void Write(const TNewOffers& Found);

    std::FILE* FOut;
};
