#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace re2 {
class RE2;
}

// A compiled pattern scanned over 8-bit text the way the program's page
// extraction expects: bytes are Latin-1 characters, "." also matches line
// breaks, letter case matters, "*?" is lazy and the leftmost match wins with
// backtracking-style submatches. Matching takes linear time on any input.
class TTextPattern {
public:
    explicit TTextPattern(std::string_view expression);
    ~TTextPattern();
    TTextPattern(const TTextPattern&) = delete;
    TTextPattern& operator=(const TTextPattern&) = delete;

    bool IsValid() const;
    int GroupCount() const;

    // Searches from the start of input, which must outlive the scan.
    bool Exec(std::string_view input);
    // Searches again after the previous match (one further on if it was empty).
    bool ExecNext();
    // Text of group n in the current match; empty if the group took no part.
    std::string_view Match(int group) const;

private:
    bool SearchFrom(size_t start);

    std::unique_ptr<re2::RE2> FRegex;
    std::string_view FInput;
    size_t FNextStart = 0;
    bool FMatched = false;
    std::vector<std::string_view> FGroups;
};
