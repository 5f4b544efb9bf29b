#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

// The conversion tables of code page 936, built once from the system's own
// conversion: iconv on Linux, the Windows code page functions on Windows.
namespace Cp936Tables {

// Encoded form of one UTF-16 unit: values below 0x100 are one byte, the rest
// are a lead byte (0x81 to 0xFE) followed by a trail byte.
using EncodeTable = std::array<std::uint16_t, 0x10000>;
// Unicode unit for every two-byte code, indexed by (lead << 8) | trail; 0 = not GBK.
using DecodeTable = std::array<char16_t, 0x10000>;

// A unit without a form in the code page is written as a question mark.
constexpr std::uint16_t kQuestionMark = '?';

// Keeps the form the system's conversion gave a unit: one byte or two; any
// other length leaves the unit without one.
inline void KeepForm(EncodeTable& table, std::uint32_t unit, const char* form, std::size_t length) {
    const auto b0 = static_cast<unsigned char>(form[0]);
    if (length == 1) table[unit] = b0;
    if (length == 2)
        table[unit] = static_cast<std::uint16_t>(b0 << 8 | static_cast<unsigned char>(form[1]));
}

std::unique_ptr<EncodeTable> BuildEncodeTable();
std::unique_ptr<DecodeTable> BuildDecodeTable();

}  // namespace Cp936Tables
