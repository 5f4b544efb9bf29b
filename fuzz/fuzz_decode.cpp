// The page decoder never crashes, and agrees with a plain second reading of
// its rules that converts every unit with iconv directly.
#include <iconv.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "search/Utf8Page.h"

namespace {

// Gives the code page 936 bytes of one UTF-16 unit, or "?" for a surrogate or a unit that iconv
// cannot convert.
std::string unitToCp936(iconv_t cd, char16_t unit) {
    if (unit >= 0xD800 && unit <= 0xDFFF) return "?";
    // Low byte first, as the UTF-16LE descriptor expects.
    char in[2] = {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
    char out[8];
    char* inPtr = in;
    char* outPtr = out;
    size_t inLeft = 2, outLeft = sizeof out;
    // Resets the shared descriptor, so no state from an earlier unit carries over.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) || inLeft != 0)
        return "?";
    return std::string(out, sizeof out - outLeft);
}

std::string referenceDecode(const std::string& raw) {
    bool blank = true;
    // Stays true for empty input too, which therefore decodes to nothing.
    for (unsigned char c : raw) blank = blank && c <= 32;
    if (blank) return {};
    static iconv_t cd = iconv_open("CP936", "UTF-16LE");
    std::vector<char16_t> units;
    const size_t n = raw.size();
    for (size_t i = 0; i < n; ++i) {
        const unsigned b = static_cast<unsigned char>(raw[i]);
        // Bytes up to 0xBF stand for themselves, so a stray continuation byte 0x80 becomes unit
        // 0x0080.
        if ((b & 0xE0) < 0xC0) {
            units.push_back(static_cast<char16_t>(b));
        } else if ((b & 0xE0) == 0xC0) {
            // A sequence cut off by the end is dropped, and the units before it are kept.
            if (i + 1 >= n) break;
            units.push_back(static_cast<char16_t>(((b & 0x1F) << 6) | (raw[i + 1] & 0x3F)));
            i += 1;
        } else {
            if (i + 2 >= n) break;
            // E4 BD A0 gives 0x4000 | 0x0F40 | 0x0020 = 0x4F60. Lead bytes from 0xF0 come here too
            // and lose their upper four bits; a fourth byte is then read on its own.
            units.push_back(static_cast<char16_t>(((b & 0x0F) << 12) | ((raw[i + 1] & 0x3F) << 6) |
                                                  (raw[i + 2] & 0x3F)));
            i += 2;
        }
    }
    std::string text;
    for (char16_t u : units) text += unitToCp936(cd, u);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string raw(reinterpret_cast<const char*>(data), size);
    if (DecodeUtf8Page(raw) != referenceDecode(raw)) std::abort();
    return 0;
}
