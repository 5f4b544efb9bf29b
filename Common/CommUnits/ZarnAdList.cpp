// Reading the ad list the ad manager shows.
#include "Common/CommUnits/ZarnAdList.h"

#include <charconv>
#include <cstdint>
#include <string_view>

namespace {

constexpr int kDefaultInterval = 5000;
constexpr std::uint32_t kMinInterval = 1000;
constexpr std::uint32_t kMaxInterval = 60000;

// A whole decimal number, blanks around it allowed; nothing when it is not
// one or does not fit 64 bits.
std::optional<std::int64_t> wholeNumber(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    // from_chars reads a leading minus but not a plus, so one plus is dropped first.
    if (text.starts_with('+')) text.remove_prefix(1);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that is no digit, so "50x" is caught by the end
    // check, and a number too big for 64 bits by the error code.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// The search resumes after the inserted text, so a replacement is never itself replaced. The
// sought text must not be empty, or the loop would not end.
void replaceAll(std::string& text, std::string_view what, std::string_view with) {
    for (size_t at = text.find(what); at != std::string::npos;
         at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

}  // namespace

std::optional<int> AdIntervalOf(const TXmlNode& Root) {
    const std::optional<std::string> text = Root.Attribute("interval");
    if (!text) return std::nullopt;
    const std::optional<std::int64_t> number = wholeNumber(*text);
    if (!number) return std::nullopt;
    // 4294969296 (2^32 + 2000) becomes 2000 and is accepted; -1 becomes 4294967295 and gets the
    // default.
    const auto ms = static_cast<std::uint32_t>(static_cast<std::uint64_t>(*number));
    // Not clamped to the nearer bound: 500 gives 5000, not 1000.
    if (ms < kMinInterval || ms > kMaxInterval) return kDefaultInterval;
    return static_cast<int>(ms);
}

TZarnAdInfo AdInfoOf(const TXmlNode& Ad) {
    TZarnAdInfo info;
    info.Title = Ad.Attribute("title").value_or(std::string());
    info.Link = Ad.Attribute("link").value_or(std::string());
    info.Hint = Ad.Attribute("hint").value_or(std::string());
    info.Icon = Ad.Attribute("icon").value_or(std::string());
    // Matches the three characters anywhere, so "#130" becomes a line break and "0".
    replaceAll(info.Hint, "#13", "\r\n");
    return info;
}
