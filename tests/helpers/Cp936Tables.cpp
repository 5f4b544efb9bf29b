// Writes every conversion of code page 936 the program makes, to compare the
// Linux build's (glibc's tables) with the Windows build's (the system's):
// each UTF-16 unit's form, then each two-byte code's text, as hex lines, to
// the file named (binary, so that the lines end alike).
#include <cstdio>
#include <string>

#include "platform/Cp936.h"

int main(int argc, char* argv[]) {
    if (argc != 2) return 2;
    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr) return 1;
    for (std::uint32_t unit = 0; unit < 0x10000; ++unit) {
        std::string form;
        Cp936::AppendUnit(form, static_cast<char16_t>(unit));
        std::fprintf(out, "%04X", unit);
        for (unsigned char byte : form) std::fprintf(out, " %02X", byte);
        std::fputc('\n', out);
    }
    for (std::uint32_t lead = 0x80; lead <= 0xFF; ++lead) {
        for (std::uint32_t trail = 0x40; trail <= 0xFF; ++trail) {
            const char code[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            const QString text = Cp936::ToUnicode(std::string_view(code, 2));
            std::fprintf(out, "%02X%02X", lead, trail);
            for (QChar c : text) std::fprintf(out, " %04X", c.unicode());
            std::fputc('\n', out);
        }
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
