// The site's result page, read as UTF-8, as code page 936 text.
#include "search/Utf8Page.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/Cp936.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Length of the run of ASCII bytes at the start of p[0, n). Pages are mostly
// markup, so this is where decoding spends its time: 64 bytes a step.
size_t asciiRunLength(const unsigned char* p, size_t n) {
    size_t k = 0;
#if defined(__SSE2__)
    for (; k + 64 <= n; k += 64) {
        const auto* v = reinterpret_cast<const __m128i*>(p + k);
        const __m128i any =
            _mm_or_si128(_mm_or_si128(_mm_loadu_si128(v), _mm_loadu_si128(v + 1)),
                         _mm_or_si128(_mm_loadu_si128(v + 2), _mm_loadu_si128(v + 3)));
        if (_mm_movemask_epi8(any) != 0) break;
    }
    for (; k + 16 <= n; k += 16) {
        const int high =
            _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k)));
        if (high != 0)
            return k + static_cast<size_t>(std::countr_zero(static_cast<unsigned>(high)));
    }
#endif
    while (k < n && p[k] < 0x80) ++k;
    return k;
}

// Output is gathered here and appended to the text in pieces, so the text
// never grows byte by byte; runs at least this long are appended directly.
constexpr size_t kPendingSize = 4096;
constexpr size_t kDirectRun = 256;

}  // namespace

std::string DecodeUtf8Page(std::string_view raw) {
    std::string text;
    TUtf8PageDecoder decoder(raw);
    if (!decoder.Done()) text.reserve(raw.size());
    decoder.DecodeMore(text, raw.size());
    return text;
}

TUtf8PageDecoder::TUtf8PageDecoder(std::string_view raw) : FRaw(raw) {
    // A page of nothing but blanks and control characters decodes to nothing;
    // any other page is decoded whole, its outer white space included.
    const bool blank = std::all_of(raw.begin(), raw.end(),
                                   [](char c) { return static_cast<unsigned char>(c) <= 0x20; });
    if (blank) FAt = raw.size();
}

void TUtf8PageDecoder::DecodeMore(std::string& text, size_t bytesWanted) {
    if (Done()) return;
    const std::uint16_t* forms = Cp936::UnitForms();
    const auto* bytes = reinterpret_cast<const unsigned char*>(FRaw.data());
    const size_t n = FRaw.size();
    const size_t limit = n - FAt <= bytesWanted ? n : FAt + bytesWanted;
    char pending[kPendingSize];
    size_t used = 0;
    const auto flush = [&] {
        text.append(pending, used);
        used = 0;
    };

    size_t i = FAt;
    while (i < limit) {
        // ASCII is the same in both encodings.
        const size_t run = asciiRunLength(bytes + i, limit - i);
        if (run >= kDirectRun || used + run > kPendingSize) {
            flush();
            text.append(FRaw.substr(i, run));
        } else {
            std::memcpy(pending + used, bytes + i, run);
            used += run;
        }
        i += run;

        // Continuation bytes are taken as they come, without checking their
        // top bits; there is no four-byte form, and a sequence cut off at the
        // end of the page is dropped.
        for (; i < limit && bytes[i] >= 0x80; ++i) {
            const unsigned lead = bytes[i];
            unsigned unit;
            if (lead < 0xC0) {
                unit = lead;
            } else if (lead < 0xE0) {
                if (i + 1 >= n) {
                    i = n;
                    break;
                }
                unit = (lead & 0x1Fu) << 6 | (bytes[i + 1] & 0x3Fu);
                i += 1;
            } else {
                if (i + 2 >= n) {
                    i = n;
                    break;
                }
                unit = (lead & 0x0Fu) << 12 | (bytes[i + 1] & 0x3Fu) << 6 | (bytes[i + 2] & 0x3Fu);
                i += 2;
            }
            if (used + 2 > kPendingSize) flush();
            // Both bytes are stored whatever the form's length, so the
            // length decides only how far the output moves on, not a branch.
            const std::uint16_t code = forms[unit];
            const bool twoBytes = code >= 0x100;
            pending[used] = static_cast<char>(twoBytes ? code >> 8 : code);
            pending[used + 1] = static_cast<char>(code & 0xFF);
            used += twoBytes ? 2 : 1;
        }
    }
    flush();
    FAt = i;
}
