#pragma once

#include <string>
#include <string_view>

// The UTF-8 result page as code page 936 text: a lenient decoder that never
// fails (no four-byte form, continuation bytes unchecked, a cut-off tail
// dropped); each UTF-16 unit is converted by itself, "?" where 936 has no form.
std::string DecodeUtf8Page(std::string_view raw);
