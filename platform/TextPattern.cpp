#include "TextPattern.h"

#include <re2/re2.h>

namespace {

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
                                        patternOptions())) {}

TTextPattern::~TTextPattern() = default;

bool TTextPattern::IsValid() const { return FRegex->ok(); }

int TTextPattern::GroupCount() const { return FRegex->ok() ? FRegex->NumberOfCapturingGroups() : 0; }

bool TTextPattern::Exec(std::string_view input) {
    FInput = input;
    return SearchFrom(0);
}

bool TTextPattern::ExecNext() { return FMatched && SearchFrom(FNextStart); }

std::string_view TTextPattern::Match(int group) const {
    if (!FMatched || group < 0 || group >= static_cast<int>(FGroups.size())) return {};
    return FGroups[static_cast<size_t>(group)];
}

bool TTextPattern::SearchFrom(size_t start) {
    FMatched = false;
    if (!FRegex->ok() || start > FInput.size()) return false;
    const int groups = 1 + FRegex->NumberOfCapturingGroups();
    std::vector<re2::StringPiece> pieces(static_cast<size_t>(groups));
    const re2::StringPiece text(FInput.data(), FInput.size());
    if (!FRegex->Match(text, start, text.size(), re2::RE2::UNANCHORED, pieces.data(), groups))
        return false;
    FGroups.assign(pieces.size(), {});
    for (size_t i = 0; i < pieces.size(); ++i)
        if (pieces[i].data() != nullptr) FGroups[i] = std::string_view(pieces[i].data(), pieces[i].size());
    const size_t matchEnd = static_cast<size_t>(pieces[0].data() - FInput.data()) + pieces[0].size();
    FNextStart = pieces[0].empty() ? matchEnd + 1 : matchEnd;
    FMatched = true;
    return true;
}
