#pragma once

#include <QString>
#include <cstdint>
#include <string>
#include <string_view>

// Text of the program is held as code page 936 (GBK, Windows flavour) bytes;
// these convert between that form and Unicode. Both directions run from tables
// built once from glibc iconv's "CP936" (on Windows, from the system's code
// page 936), so every thread may call them.
namespace Cp936 {

// Appends the code page 936 form of one UTF-16 code unit: one byte, two
// bytes, or "?" for a unit the code page cannot hold (lone surrogates too).
void AppendUnit(std::string& out, char16_t unit);

// The table AppendUnit reads, indexed by UTF-16 unit: a value below 0x100 is
// one byte, any other is a lead byte (high) and a trail byte (low). For
// converters that run over long texts and want no call per unit.
const std::uint16_t* UnitForms();

// Unicode to code page 936, unit by unit, as the system's ANSI conversion does.
std::string FromUnicode(const QString& text);

// Code page 936 to Unicode; a byte sequence that is not GBK becomes U+FFFD.
QString ToUnicode(std::string_view gbk);

}  // namespace Cp936
