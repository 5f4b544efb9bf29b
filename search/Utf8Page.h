#pragma once

#include <string>
#include <string_view>

// The UTF-8 result page as code page 936 text: a lenient decoder that never
// fails (no four-byte form, continuation bytes unchecked, a cut-off tail
// dropped); each UTF-16 unit is converted by itself, "?" where 936 has no form.
std::string DecodeUtf8Page(std::string_view raw);

// The same decoding a piece at a time, so a page's first listings can be
// extracted while the rest is still being decoded. Pieces end where the
// decoder's own steps do, so the text comes out the same however it is cut.
class TUtf8PageDecoder {
public:
    explicit TUtf8PageDecoder(std::string_view raw);
    // Appends the next piece: whole sequences from where the last piece ended
    // until at least Bytes more of the page are read (or the page ends).
    void DecodeMore(std::string& text, size_t bytes);
    bool Done() const { return FAt >= FRaw.size(); }

private:
    std::string_view FRaw;
    size_t FAt = 0;
};
