// Generates the pages every measurement of bench/run.sh reads, so ours and the
// baselines see the same bytes:
//   realistic.html  ~1 MB search page (UTF-8) of the bundled listings
//   ascii.html      the same page with every non-ASCII byte left out
//   cjk.html        ~1 MB of mostly Chinese text (titles and stations)
//   listings1000.txt  decoded 1,000-listing page (code page 936), for extraction
//   hostile.txt     decoded 10,000-listing page with no update-time item anywhere
//   pattern.txt     the listing pattern, verbatim
#include <QCoreApplication>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "sample-site/SampleListings.h"
#include "search/TicketPage.h"
#include "search/Utf8Page.h"

namespace {

constexpr size_t kMegabyte = 1 << 20;
const char kRoot[] = "http://127.0.0.1:8808/";

void writeFile(const std::string& dir, const char* name, const std::string& bytes) {
    std::ofstream out(dir + "/" + name, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    std::printf("%-18s %9zu bytes\n", name, bytes.size());
}

std::vector<TSampleListing> repeated(const std::vector<TSampleListing>& all, size_t count) {
    std::vector<TSampleListing> out;
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) out.push_back(all[i % all.size()]);
    return out;
}

// The first listings whose page reaches one megabyte.
std::string realisticPage(const std::vector<TSampleListing>& all) {
    size_t count = all.size();
    std::string page;
    while ((page = TSampleListings::SearchPage(kRoot, "", repeated(all, count))).size() < kMegabyte)
        count += 100;
    return page;
}

std::string cjkText(const std::vector<TSampleListing>& all) {
    std::string text;
    for (size_t i = 0; text.size() < kMegabyte; ++i) {
        const TSampleListing& l = all[i % all.size()];
        text += l.Title + l.From + l.To + l.Carriage + "\n";
    }
    return text;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_make_inputs DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    const TSampleListings listings;
    const auto& all = listings.All();
    if (all.empty()) return 1;

    const std::string realistic = realisticPage(all);
    std::string ascii;
    for (char c : realistic)
        if (static_cast<unsigned char>(c) < 0x80) ascii.push_back(c);
    writeFile(dir, "realistic.html", realistic);
    writeFile(dir, "ascii.html", ascii);
    writeFile(dir, "cjk.html", cjkText(all));
    writeFile(dir, "listings1000.txt",
              DecodeUtf8Page(TSampleListings::SearchPage(kRoot, "", repeated(all, 1000))));
    writeFile(dir, "hostile.txt",
              DecodeUtf8Page(TSampleListings::SearchPage(kRoot, "", repeated(all, 10000), false)));
    writeFile(dir, "pattern.txt", TicketPattern);
    return 0;
}
