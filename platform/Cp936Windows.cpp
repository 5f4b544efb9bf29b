#include <windows.h>

#include "platform/Cp936Tables.h"

namespace {

constexpr UINT kCodePage = 936;

// Windows gives the code page's user-defined areas to the Private Use Area;
// glibc's tables, which the Linux build reads, leave them out. Left out here
// too, so both builds convert alike.
bool isPrivateUse(std::uint32_t unit) {
    return unit >= 0xE000 && unit <= 0xF8FF;
}

}  // namespace

namespace Cp936Tables {

std::unique_ptr<EncodeTable> BuildEncodeTable() {
    auto table = std::make_unique<EncodeTable>();
    table->fill(kQuestionMark);
    for (std::uint32_t unit = 0; unit < 0x10000; ++unit) {
        if (unit >= 0xD800 && unit <= 0xDFFF) continue;  // a lone surrogate has no form
        if (isPrivateUse(unit)) continue;
        const wchar_t in = static_cast<wchar_t>(unit);
        char out[8];
        BOOL guessed = FALSE;
        // No best fit: a unit the code page lacks is not written as a look-alike.
        const int len = WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, &in, 1, out,
                                            sizeof out, nullptr, &guessed);
        if (guessed) continue;
        if (len > 0) KeepForm(*table, unit, out, static_cast<std::size_t>(len));
    }
    return table;
}

std::unique_ptr<DecodeTable> BuildDecodeTable() {
    auto table = std::make_unique<DecodeTable>();
    table->fill(0);
    for (std::uint32_t lead = 0x81; lead <= 0xFE; ++lead) {
        for (std::uint32_t trail = 0x40; trail <= 0xFE; ++trail) {
            const char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            wchar_t out[4];
            const int len = MultiByteToWideChar(kCodePage, MB_ERR_INVALID_CHARS, in, 2, out, 4);
            if (len != 1 || isPrivateUse(out[0])) continue;
            (*table)[lead << 8 | trail] = static_cast<char16_t>(out[0]);
        }
    }
    return table;
}

}  // namespace Cp936Tables
