// Decoding and extraction throughput over the generated inputs:
//   bench_pipeline [benchmark flags] INPUT_DIR
// Decode: ours, glibc iconv (UTF-8 to CP936, whole buffer) and memcpy of the
// same bytes. Extract: ours, all matches with their captures.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <cstring>
#include <string>
#include <vector>

#include "BenchFiles.h"
#include "search/TicketPage.h"
#include "search/Utf8Page.h"

namespace {

// The returned string is built and freed inside the timed loop, so its allocation counts towards
// the time; the iconv and memcpy runs below reuse one buffer made before their loops.
void decodeOurs(benchmark::State& state, const std::string& page) {
    for (auto _ : state) {
        std::string text = DecodeUtf8Page(page);
        benchmark::DoNotOptimize(text.data());
    }
    // Counts input bytes, not output, so the three decode rates compare directly although their
    // outputs differ in size.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}

void decodeIconv(benchmark::State& state, const std::string& page) {
    iconv_t cd = iconv_open("CP936", "UTF-8");
    // A CP936 character takes at most two bytes and a UTF-8 one at least one, so twice the input
    // always holds the result: a 1,000-byte page gets 2,016 bytes.
    std::vector<char> out(page.size() * 2 + 16);
    for (auto _ : state) {
        // Puts the descriptor, shared by all iterations, back in its initial state.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        // iconv moves both pointers and lowers both counts, so they are set anew each time; left
        // over from the last pass, they would give it nothing to convert.
        char* in = const_cast<char*>(page.data());
        size_t inLeft = page.size();
        char* outPtr = out.data();
        size_t outLeft = out.size();
        if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) {
            state.SkipWithError("iconv rejected the page");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    iconv_close(cd);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}

void copyBytes(benchmark::State& state, const std::string& page) {
    std::vector<char> out(page.size());
    for (auto _ : state) {
        std::memcpy(out.data(), page.data(), page.size());
        benchmark::DoNotOptimize(out.data());
        // Makes the copied bytes count as read, so the compiler cannot drop the memcpy.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}

void extractOurs(benchmark::State& state, const std::string& text) {
    size_t rows = 0;
    for (auto _ : state) {
        // Starts again on each pass, so the counter reports the matches of one pass, not their
        // sum.
        rows = 0;
        ExtractTicketRows(text, [&](TTicketRow&& row) {
            benchmark::DoNotOptimize(row.Title.data());
            ++rows;
            return true;
        });
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

}  // namespace

int main(int argc, char* argv[]) {
    // Must precede the count check: it takes the benchmark flags it knows out of argv, so
    // "--benchmark_filter=decode DIR" leaves argc at 2.
    benchmark::Initialize(&argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_pipeline [benchmark flags] INPUT_DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    static std::vector<std::pair<std::string, std::string>> pages;
    for (const char* name : {"realistic", "ascii", "cjk"})
        pages.emplace_back(name, ReadBenchFile(dir + "/" + name + ".html"));
    for (const auto& [name, page] : pages) {
        benchmark::RegisterBenchmark(("decode/ours/" + name).c_str(), decodeOurs, page);
        benchmark::RegisterBenchmark(("decode/iconv/" + name).c_str(), decodeIconv, page);
        benchmark::RegisterBenchmark(("decode/memcpy/" + name).c_str(), copyBytes, page);
    }
    static const std::string listings = ReadBenchFile(dir + "/listings1000.txt");
    static const std::string hostile = ReadBenchFile(dir + "/hostile.txt");
    benchmark::RegisterBenchmark("extract/ours/listings1000", extractOurs, listings);
    benchmark::RegisterBenchmark("extract/ours/hostile", extractOurs, hostile);
    // Registering only records the benchmarks; they run here, after every input has been read.
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
