/*
 * Fills the two lookup tables by putting single UTF-16 units and two-byte codes through iconv one
 * at a time. Each builder opens one descriptor, reuses it for the whole loop and stores only what
 * convertOnce accepts. Whatever iconv rejects keeps the value the table was filled with: a
 * question mark for encoding, 0 for decoding.
 */
#include <iconv.h>

#include <cstddef>

#include "platform/Cp936Tables.h"

namespace {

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
    // Back to the initial state, so that an input rejected before this one leaves nothing behind
    // in the shared descriptor.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* inPtr = const_cast<char*>(in);
    char* outPtr = out;
    size_t outLeft = outCap;
    if (iconv(cd, &inPtr, &inLen, &outPtr, &outLeft) == static_cast<size_t>(-1)) return false;
    // With no input, iconv writes out whatever it still holds back, so outLen counts the whole
    // result.
    if (iconv(cd, nullptr, nullptr, &outPtr, &outLeft) == static_cast<size_t>(-1)) return false;
    *outLen = outCap - outLeft;
    return inLen == 0;
}

}  // namespace

namespace Cp936Tables {

std::unique_ptr<EncodeTable> BuildEncodeTable() {
    auto table = std::make_unique<EncodeTable>();
    table->fill(kQuestionMark);
    IconvHandle cd("CP936", "UTF-16LE");
    if (!cd.ok()) return table;
    for (std::uint32_t unit = 0; unit < 0x10000; ++unit) {
        if (unit >= 0xD800 && unit <= 0xDFFF) continue;  // a lone surrogate has no form
        // Low byte first, as UTF-16LE wants it: 0x4E00 goes in as 00 4E.
        const char in[2] = {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
        char out[8];
        size_t len = 0;
        if (!convertOnce(cd.handle, in, 2, out, sizeof out, &len)) continue;
        KeepForm(*table, unit, out, len);
    }
    return table;
}

std::unique_ptr<DecodeTable> BuildDecodeTable() {
    auto table = std::make_unique<DecodeTable>();
    table->fill(0);
    IconvHandle cd("UTF-16LE", "CP936");
    if (!cd.ok()) return table;
    for (std::uint32_t lead = 0x81; lead <= 0xFE; ++lead) {
        for (std::uint32_t trail = 0x40; trail <= 0xFE; ++trail) {
            const char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            char out[8];
            size_t len = 0;
            // Two bytes out are one UTF-16 unit; a pair read as two characters gives four and
            // stays 0.
            if (!convertOnce(cd.handle, in, 2, out, sizeof out, &len) || len != 2) continue;
            (*table)[lead << 8 | trail] = static_cast<char16_t>(
                static_cast<unsigned char>(out[0]) | static_cast<unsigned char>(out[1]) << 8);
        }
    }
    return table;
}

}  // namespace Cp936Tables
