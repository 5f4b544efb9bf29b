// Listing extraction never crashes, and finds the same rows as PCRE2 (a
// backtracking engine) running the same pattern over the same text.
#include "search/TicketPage.h"

// Must come before pcre2.h, which maps its generic names to the 8-bit functions by it.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Row = std::vector<std::string>;

// Rows as the pattern's groups 6, 1, 2, 3, 7, 4; false if PCRE2 gave up.
bool referenceRows(const std::string& text, std::vector<Row>& rows) {
    static pcre2_code* code = [] {
        int error = 0;
        PCRE2_SIZE offset = 0;
        return pcre2_compile(reinterpret_cast<PCRE2_SPTR>(TicketPattern), PCRE2_ZERO_TERMINATED,
                             PCRE2_DOTALL, &error, &offset, nullptr);
    }();
    // Without a compiled pattern there would be nothing to compare against.
    if (code == nullptr) std::abort();
    static pcre2_match_context* context = [] {
        pcre2_match_context* c = pcre2_match_context_create(nullptr);
        // Bounds the backtracking: past the limit pcre2_match returns an error other than "no
        // match", and the rows count as incomplete.
        pcre2_set_match_limit(c, 10'000'000);
        return c;
    }();
    pcre2_match_data* match = pcre2_match_data_create_from_pattern(code, nullptr);
    PCRE2_SIZE start = 0;
    bool complete = true;
    // The end of the text is still a valid start, since an empty match could be found there.
    while (start <= text.size()) {
        const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(),
                                   start, 0, match, context);
        if (rc == PCRE2_ERROR_NOMATCH) break;
        if (rc < 0) {
            complete = false;
            break;
        }
        const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(match);
        // With rc 5 only groups 0 to 4 can be set, so group 6 gives an empty string, as does an
        // unset group below rc.
        auto group = [&](int g) {
            return g < rc && ov[2 * g] != PCRE2_UNSET
                       ? text.substr(ov[2 * g], ov[2 * g + 1] - ov[2 * g])
                       : std::string();
        };
        rows.push_back({group(6), group(1), group(2), group(3), group(7), group(4)});
        // An empty match at 5 continues from 6; otherwise the same match would be found forever.
        start = ov[1] > ov[0] ? ov[1] : ov[1] + 1;
    }
    pcre2_match_data_free(match);
    return complete;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<Row> ours;
    // Fields are stored in the order referenceRows uses, so the rows compare directly.
    ExtractTicketRows(text, [&](TTicketRow&& r) {
        ours.push_back({r.Title, r.TrainNo, r.CarriageType, r.DepartDate, r.UpdateTime, r.Url});
        return true;
    });
    std::vector<Row> reference;
    // Larger inputs still go through the extraction above but skip the slower reference, and a run
    // that PCRE2 gave up on is not counted as a difference.
    if (size <= 4096 && referenceRows(text, reference) && ours != reference) std::abort();
    return 0;
}
