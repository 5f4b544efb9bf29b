/*
 * Searches text with one of two engines. The constructor compiles the expression with RE2 and then
 * tries to read it as a chain of literals and lazy gaps; if that works, searches use plain
 * substring finds, otherwise RE2. Exec, ExecNext and ExecNextIn all go through SearchFrom, which
 * leaves the groups and the next start behind for Match and the following search. Groups are views
 * into the caller's text, not copies.
 */
#include "platform/TextPattern.h"

#include <re2/re2.h>

namespace {

// Printable ASCII that is neither a letter, a digit nor "_": escaped, these
// stand for themselves.
bool isAsciiPunctuation(char c) {
    const bool letterOrDigit =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    return c >= 0x21 && c <= 0x7E && !letterOrDigit && c != '_';
}

re2::RE2::Options patternOptions() {
    re2::RE2::Options options;
    // Pages are code page 936 bytes; as UTF-8 most of them would not match at all.
    options.set_encoding(re2::RE2::Options::EncodingLatin1);
    options.set_dot_nl(true);
    options.set_case_sensitive(true);
    options.set_longest_match(false);
    options.set_log_errors(false);
    return options;
}

}  // namespace

TTextPattern::TTextPattern(std::string_view expression)
    : FRegex(std::make_unique<re2::RE2>(re2::StringPiece(expression.data(), expression.size()),
                                        patternOptions())) {
    // ParseChain can give up halfway with items already stored, and a non-empty FChain selects the
    // substring search, so the partial chain has to go.
    if (FRegex->ok() && !ParseChain(expression)) FChain.clear();
}

TTextPattern::~TTextPattern() = default;

bool TTextPattern::IsValid() const {
    return FRegex->ok();
}

int TTextPattern::GroupCount() const {
    return FRegex->ok() ? FRegex->NumberOfCapturingGroups() : 0;
}

bool TTextPattern::Exec(std::string_view input) {
    FInput = input;
    FNextStart = 0;
    return SearchFrom(0);
}

bool TTextPattern::ExecNext() {
    // After a failed search this stays false until a new Exec or ExecNextIn matches.
    return FMatched && SearchFrom(FNextStart);
}

bool TTextPattern::ExecNextIn(std::string_view longerInput) {
    FInput = longerInput;
    // FMatched is not asked for: a failed search leaves FNextStart alone, so the longer text is
    // tried from the same place. The new text must begin with the old one for that offset to hold.
    return SearchFrom(FNextStart);
}

std::string_view TTextPattern::Match(int group) const {
    if (!FMatched || group < 0 || group >= static_cast<int>(FGroups.size())) return {};
    return FGroups[static_cast<size_t>(group)];
}

// Turns "<a>(.*?)</a>" into the literal "<a>", a gap with group 1 and the literal "</a>". Adjacent
// literal characters share one item, so two literals never stand side by side. Returns false for
// anything else, and the constructor then clears the chain.
bool TTextPattern::ParseChain(std::string_view expression) {
    constexpr std::string_view kGap = ".*?";
    constexpr std::string_view kGroupGap = "(.*?)";
    constexpr std::string_view kSpecial = ".[]{}()*+?|^$\\";
    int groups = 0;
    const auto appendLiteral = [&](char c) {
        if (FChain.empty() || FChain.back().IsGap()) FChain.push_back({});
        FChain.back().Literal.push_back(c);
    };
    size_t i = 0;
    while (i < expression.size()) {
        const std::string_view rest = expression.substr(i);
        const auto c = static_cast<unsigned char>(rest[0]);
        // The gaps are tested before the special characters, because "(" and "." on their own make
        // the pattern unfit for a chain.
        if (rest.starts_with(kGroupGap)) {
            FChain.push_back({std::string(), ++groups});
            i += kGroupGap.size();
        } else if (rest.starts_with(kGap)) {
            FChain.push_back({std::string(), 0});
            i += kGap.size();
        } else if (c == '\\') {
            // An escaped punctuation mark stands for itself; any other escape
            // (classes, code points, anchors) is left to the regex engine.
            if (rest.size() < 2 || !isAsciiPunctuation(rest[1])) return false;
            appendLiteral(rest[1]);
            i += 2;
        } else if (kSpecial.find(static_cast<char>(c)) != std::string_view::npos) {
            return false;
        } else {
            appendLiteral(static_cast<char>(c));
            i += 1;
        }
    }
    return !FChain.empty() && groups == FRegex->NumberOfCapturingGroups();
}

// With "<a>(.*?)</a>" on "x<a>hi</a>", the first literal is found at 1 and pos becomes 4; the
// second is found at 6, so group 1 is "hi" and pos becomes 10. Group 0 covers 1 to 10 and the next
// search starts at 10. Members are written only on success, so a failure keeps FNextStart.
bool TTextPattern::SearchChain(size_t start) {
    std::vector<std::string_view> groups(
        static_cast<size_t>(1 + FRegex->NumberOfCapturingGroups()));
    size_t pos = start;
    size_t matchStart = start;
    for (size_t k = 0; k < FChain.size(); ++k) {
        const TChainItem& item = FChain[k];
        if (!item.IsGap()) {
            // Only a leading literal can be here: every other one follows a gap.
            const size_t found = FInput.find(item.Literal, pos);
            if (found == std::string_view::npos) return false;
            matchStart = found;
            pos = found + item.Literal.size();
            continue;
        }
        // A lazy gap ends where the next literal first occurs; before another
        // gap or at the end of the pattern it is empty.
        size_t end = pos;
        if (k + 1 < FChain.size() && !FChain[k + 1].IsGap()) {
            const std::string& literal = FChain[k + 1].Literal;
            end = FInput.find(literal, pos);
            if (end == std::string_view::npos) return false;
            // The literal that ends the gap is consumed here too, so the loop must step over it.
            ++k;
            if (item.Group > 0)
                groups[static_cast<size_t>(item.Group)] = FInput.substr(pos, end - pos);
            pos = end + literal.size();
        } else if (item.Group > 0) {
            groups[static_cast<size_t>(item.Group)] = FInput.substr(pos, 0);
        }
    }
    groups[0] = FInput.substr(matchStart, pos - matchStart);
    FGroups = std::move(groups);
    // An empty match moves the next start one byte on; otherwise ExecNext would find the same one
    // for ever.
    FNextStart = pos == matchStart ? pos + 1 : pos;
    FMatched = true;
    return true;
}

bool TTextPattern::SearchFrom(size_t start) {
    FMatched = false;
    // The start can be one past the end after an empty match there: at 5 in a 5-byte text it
    // becomes 6, which ends the scan.
    if (!FRegex->ok() || start > FInput.size()) return false;
    if (!FChain.empty()) return SearchChain(start);
    const int groups = 1 + FRegex->NumberOfCapturingGroups();
    std::vector<re2::StringPiece> pieces(static_cast<size_t>(groups));
    const re2::StringPiece text(FInput.data(), FInput.size());
    if (!FRegex->Match(text, start, text.size(), re2::RE2::UNANCHORED, pieces.data(), groups))
        return false;
    FGroups.assign(pieces.size(), {});
    // A group that took no part has a null data pointer and keeps the empty view assigned above.
    for (size_t i = 0; i < pieces.size(); ++i)
        if (pieces[i].data() != nullptr)
            FGroups[i] = std::string_view(pieces[i].data(), pieces[i].size());
    const size_t matchEnd =
        static_cast<size_t>(pieces[0].data() - FInput.data()) + pieces[0].size();
    FNextStart = pieces[0].empty() ? matchEnd + 1 : matchEnd;
    FMatched = true;
    return true;
}
