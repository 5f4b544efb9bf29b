// The program path taken out of a browser command never crashes and is the
// text strictly between the first two double quotes.
#include <QString>
#include <cstdint>
#include <cstdlib>

#include "platform/HtmlFileCommand.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString command =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qsizetype first = command.indexOf(QLatin1Char('"'));
    const qsizetype second = first < 0 ? -1 : command.indexOf(QLatin1Char('"'), first + 1);
    const QString expected = second < 0 ? QString() : command.mid(first + 1, second - first - 1);
    if (ProgramPathOfCommand(command) != expected) std::abort();
    return 0;
}
