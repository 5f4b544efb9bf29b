// PCRE2 with JIT running the listing pattern over a decoded page, all matches
// with captures, the way our extraction walks them:
//   bench_pcre2 PATTERN_FILE TEXT_FILE [REPEATS]
// Prints "seconds ROWS" (median over the repeats) or "match-limit".
#include "BenchFiles.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <vector>

int main(int argc, char* argv[]) {
    if (argc < 3) return 2;
    const std::string pattern = ReadBenchFile(argv[1]);
    const std::string text = ReadBenchFile(argv[2]);
    const int repeats = argc > 3 ? std::atoi(argv[3]) : 5;

    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                     PCRE2_DOTALL, &error, &offset, nullptr);
    if (code == nullptr || pcre2_jit_compile(code, PCRE2_JIT_COMPLETE) != 0) return 3;
    pcre2_match_data* match = pcre2_match_data_create_from_pattern(code, nullptr);
    const auto* subject = reinterpret_cast<PCRE2_SPTR>(text.data());

    std::vector<double> times;
    size_t rows = 0;
    for (int r = 0; r < repeats; ++r) {
        const double start = MonotonicSeconds();
        rows = 0;
        PCRE2_SIZE from = 0;
        while (from <= text.size()) {
            const int rc = pcre2_match(code, subject, text.size(), from, 0, match, nullptr);
            if (rc == PCRE2_ERROR_NOMATCH) break;
            if (rc < 0) {
                std::printf("match-limit\n");
                return 0;
            }
            const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(match);
            // The captures are copied out, as ours hands them over as strings.
            for (int g = 1; g < rc; ++g)
                if (ov[2 * g] != PCRE2_UNSET) {
                    std::string capture(text, ov[2 * g], ov[2 * g + 1] - ov[2 * g]);
                    asm volatile("" : : "r"(capture.data()) : "memory");
                }
            ++rows;
            from = ov[1] > ov[0] ? ov[1] : ov[1] + 1;
        }
        times.push_back(MonotonicSeconds() - start);
    }
    std::sort(times.begin(), times.end());
    std::printf("%.6f %zu\n", times[times.size() / 2], rows);
    pcre2_match_data_free(match);
    pcre2_code_free(code);
    return 0;
}
