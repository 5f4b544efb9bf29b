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
    // Searches again, over the same text with more after it, from where the
    // next search would start; after a failed search, from where that began.
    bool ExecNextIn(std::string_view longerInput);
    // True when a match found in the start of a text is the match found in
    // the whole of it, so a growing text can be searched as it grows.
    bool PrefixMatchesAreFinal() const { return !FChain.empty(); }
    // Text of group n in the current match; empty if the group took no part.
    std::string_view Match(int group) const;

private:
    // A pattern made only of literal text and lazy "any text" gaps, ".*?" or
    // "(.*?)", like the page's listing pattern. For such a pattern the
    // leftmost-first match is the chain of each literal's first occurrence
    // after the previous one: a later occurrence can only leave less text for
    // the rest. So it is found with plain substring searches, in linear time.
    struct TChainItem {
        std::string Literal;  // text to find; empty for a gap
        int Group = -1;       // a gap's capturing group; 0 when it captures nothing
        bool IsGap() const { return Group >= 0; }
    };
    bool ParseChain(std::string_view expression);
    bool SearchChain(size_t start);
    bool SearchFrom(size_t start);

    std::unique_ptr<re2::RE2> FRegex;
    std::string_view FInput;
    size_t FNextStart = 0;
    bool FMatched = false;
    std::vector<std::string_view> FGroups;
    std::vector<TChainItem> FChain;  // empty when the pattern is not such a chain
};
