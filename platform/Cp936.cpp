#include "platform/Cp936.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <memory>

namespace {

// Encoded form of one UTF-16 unit: values below 0x100 are one byte, the rest
// are a lead byte (0x81 to 0xFE) followed by a trail byte.
using EncodeTable = std::array<std::uint16_t, 0x10000>;
// Unicode unit for every two-byte code, indexed by (lead << 8) | trail; 0 = not GBK.
using DecodeTable = std::array<char16_t, 0x10000>;

constexpr std::uint16_t kQuestionMark = '?';

struct IconvHandle {
    iconv_t handle;
    IconvHandle(const char* to, const char* from) : handle(iconv_open(to, from)) {}
    ~IconvHandle() {
        if (handle != reinterpret_cast<iconv_t>(-1)) iconv_close(handle);
    }
    bool ok() const { return handle != reinterpret_cast<iconv_t>(-1); }
};

// Converts one complete input with the given descriptor; false when iconv
// rejects it or leaves part of it unconverted.
bool convertOnce(iconv_t cd, const char* in, size_t inLen, char* out, size_t outCap,
                 size_t* outLen) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* inPtr = const_cast<char*>(in);
    char* outPtr = out;
    size_t outLeft = outCap;
    if (iconv(cd, &inPtr, &inLen, &outPtr, &outLeft) == static_cast<size_t>(-1)) return false;
    if (iconv(cd, nullptr, nullptr, &outPtr, &outLeft) == static_cast<size_t>(-1)) return false;
    *outLen = outCap - outLeft;
    return inLen == 0;
}

std::unique_ptr<EncodeTable> buildEncodeTable() {
    auto table = std::make_unique<EncodeTable>();
    table->fill(kQuestionMark);
    IconvHandle cd("CP936", "UTF-16LE");
    if (!cd.ok()) return table;
    for (std::uint32_t unit = 0; unit < 0x10000; ++unit) {
        if (unit >= 0xD800 && unit <= 0xDFFF) continue;  // a lone surrogate has no form
        const char in[2] = {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
        char out[8];
        size_t len = 0;
        if (!convertOnce(cd.handle, in, 2, out, sizeof out, &len)) continue;
        const auto b0 = static_cast<unsigned char>(out[0]);
        if (len == 1) (*table)[unit] = b0;
        if (len == 2)
            (*table)[unit] =
                static_cast<std::uint16_t>(b0 << 8 | static_cast<unsigned char>(out[1]));
    }
    return table;
}

std::unique_ptr<DecodeTable> buildDecodeTable() {
    auto table = std::make_unique<DecodeTable>();
    table->fill(0);
    IconvHandle cd("UTF-16LE", "CP936");
    if (!cd.ok()) return table;
    for (std::uint32_t lead = 0x81; lead <= 0xFE; ++lead) {
        for (std::uint32_t trail = 0x40; trail <= 0xFE; ++trail) {
            const char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            char out[8];
            size_t len = 0;
            if (!convertOnce(cd.handle, in, 2, out, sizeof out, &len) || len != 2) continue;
            (*table)[lead << 8 | trail] = static_cast<char16_t>(
                static_cast<unsigned char>(out[0]) | static_cast<unsigned char>(out[1]) << 8);
        }
    }
    return table;
}

const EncodeTable& encodeTable() {
    static const std::unique_ptr<EncodeTable> table = buildEncodeTable();
    return *table;
}

const DecodeTable& decodeTable() {
    static const std::unique_ptr<DecodeTable> table = buildDecodeTable();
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
