#include "platform/Cp936.h"

#include <memory>

#include "platform/Cp936Tables.h"

namespace {

using Cp936Tables::DecodeTable;
using Cp936Tables::EncodeTable;

const EncodeTable& encodeTable() {
    static const std::unique_ptr<EncodeTable> table = Cp936Tables::BuildEncodeTable();
    return *table;
}

const DecodeTable& decodeTable() {
    static const std::unique_ptr<DecodeTable> table = Cp936Tables::BuildDecodeTable();
    return *table;
}

}  // namespace

namespace Cp936 {

void AppendUnit(std::string& out, char16_t unit) {
    const std::uint16_t code = encodeTable()[unit];
    if (code < 0x100) {
        out.push_back(static_cast<char>(code));
    } else {
        out.push_back(static_cast<char>(code >> 8));
        out.push_back(static_cast<char>(code & 0xFF));
    }
}

const std::uint16_t* UnitForms() {
    return encodeTable().data();
}

std::string FromUnicode(const QString& text) {
    std::string out;
    out.reserve(static_cast<size_t>(text.size()) * 2);
    for (QChar c : text) AppendUnit(out, c.unicode());
    return out;
}

QString ToUnicode(std::string_view gbk) {
    // The table is fetched (and built, the first time) only for text beyond
    // ASCII: the window's addresses and titles at start never wait for it.
    const DecodeTable* table = nullptr;
    // Sized exactly (a Chinese character is two bytes but one unit), then
    // written in place: result rows hold thousands of these.
    QString out(static_cast<qsizetype>(gbk.size()), Qt::Uninitialized);
    char16_t* unit = reinterpret_cast<char16_t*>(out.data());
    for (size_t i = 0; i < gbk.size(); ++i) {
        const auto b = static_cast<unsigned char>(gbk[i]);
        if (b < 0x80) {
            *unit++ = char16_t(b);
        } else if (b == 0x80) {
            *unit++ = 0x20AC;  // the Windows code page puts the euro sign here
        } else if (b < 0xFF && i + 1 < gbk.size()) {
            const auto trail = static_cast<unsigned char>(gbk[i + 1]);
            if (table == nullptr) table = &decodeTable();
            const char16_t decoded = (*table)[b << 8 | trail];
            if (decoded != 0) {
                *unit++ = decoded;
                ++i;
            } else {
                *unit++ = QChar::ReplacementCharacter;
            }
        } else {
            *unit++ = QChar::ReplacementCharacter;
        }
    }
    const qsizetype used = unit - reinterpret_cast<const char16_t*>(out.constData());
    if (used == out.size()) return out;
    // Copied rather than truncated, so no unused room stays behind.
    return QString(out.constData(), used);
}

}  // namespace Cp936
