/*
 * Keeps the sample site's ticket offers in memory and turns them into HTML pages. The constructor
 * fills FAll from a tab-separated resource; after that every access to FAll takes FMutex and reads
 * return copies, so a caller can build a page without holding the lock. New offers go to the
 * front, and searches keep that order. The static functions touch no shared state: NewListing
 * derives an offer from a serial number, TitleOf words its title, and the page functions join
 * UTF-8 text.
 */
#include "sample-site/SampleListings.h"

#include <QFile>
#include <QString>
#include <algorithm>
#include <iterator>

namespace {

// Works byte by byte, which suits UTF-8: the bytes of a multi-byte character are all above 0x7F
// and never equal one of these five. Each input byte is looked at once, so the & of an entity just
// written is not escaped again. Both quotes are replaced because the pages also put texts inside
// quoted attributes.
std::string escapeHtml(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Compares as QString, so letter case is ignored by character and not by byte: "t25" is found in
// "T25".
bool containsFolded(const std::string& haystack, const std::string& needle) {
    return QString::fromStdString(haystack).contains(QString::fromStdString(needle),
                                                     Qt::CaseInsensitive);
}

// Ends inside an open title element: each page has to go on with its title text, close the element
// and then add kStyle.
const char kPageHead[] = "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>";
const char kStyle[] =
    "<style>body{font-family:sans-serif;margin:2em}ul.offer{list-style:none;border-bottom:1px "
    "solid #ccc;padding:.5em 0}ul.offer li{display:inline-block;margin-right:2em}</style>\n";

}  // namespace

TSampleListings::TSampleListings() {
    QFile file(QStringLiteral(":/sample-site/listings.tsv"));
    // Without a readable resource the list starts empty, and offers can still be added later. No
    // lock is taken, as no other thread can know the object yet.
    if (!file.open(QIODevice::ReadOnly)) return;
    while (!file.atEnd()) {
        // Trimming takes tabs off the ends as well as the line break, so a line whose first or
        // last field is empty splits into fewer than 8 fields and is skipped.
        const QByteArray line = file.readLine().trimmed();
        if (line.isEmpty() || line.startsWith('#')) continue;
        const QList<QByteArray> f = line.split('\t');
        if (f.size() != 8) continue;
        // The columns are taken in the order of TSampleListing's members; a change to either order
        // needs the same change in the other.
        FAll.push_back({f[0].toStdString(), f[1].toStdString(), f[2].toStdString(),
                        f[3].toStdString(), f[4].toStdString(), f[5].toStdString(),
                        f[6].toStdString(), f[7].toStdString()});
    }
}

std::vector<TSampleListing> TSampleListings::All() const {
    std::lock_guard lock(FMutex);
    return FAll;
}

std::vector<TSampleListing> TSampleListings::Matching(const std::string& queryUtf8) const {
    std::lock_guard lock(FMutex);
    std::vector<TSampleListing> hits;
    for (const TSampleListing& l : FAll)
        if (queryUtf8.empty() || containsFolded(l.Train, queryUtf8) ||
            containsFolded(l.From, queryUtf8) || containsFolded(l.To, queryUtf8))
            hits.push_back(l);
    return hits;
}

// Add does not check ids, so two offers may share one; the one nearer the front, which is the
// later added, is returned.
std::optional<TSampleListing> TSampleListings::Find(const std::string& id) const {
    std::lock_guard lock(FMutex);
    for (const TSampleListing& l : FAll)
        if (l.Id == id) return l;
    return std::nullopt;
}

void TSampleListings::Add(const TSampleListing& listing) {
    std::lock_guard lock(FMutex);
    FAll.insert(FAll.begin(), listing);
}

bool TSampleListings::Remove(const std::string& id) {
    std::lock_guard lock(FMutex);
    // The offers that stay are moved forward in their order and the tail is then erased. Every
    // offer with this id goes, not just the first.
    const auto gone = std::remove_if(FAll.begin(), FAll.end(),
                                     [&](const TSampleListing& l) { return l.Id == id; });
    if (gone == FAll.end()) return false;
    FAll.erase(gone, FAll.end());
    return true;
}

TSampleListing TSampleListings::NewListing(int serial, const QDateTime& updated) {
    struct TRoute {
        const char* Train;
        const char* From;
        const char* To;
        bool Seats;  // a train of seat classes (G, D) rather than of berths
    };
    static const TRoute kRoutes[] = {
        {"T25", "北京", "上海", false}, {"K51", "济南", "潍坊", false},
        {"T26", "上海", "北京", false}, {"T137", "北京", "潍坊", false},
        {"G101", "北京", "上海", true}, {"D6001", "潍坊", "青岛", true}};
    static const char* const kBerthClasses[] = {"硬座", "硬卧", "软卧"};
    static const char* const kSeatClasses[] = {"二等座", "一等座"};
    static const char* const kBerths[] = {"下铺", "中铺", "上铺"};
    // Everything follows from n and the time, so the same arguments give the same offer. For n =
    // 7: route 7 % 6 = 1 (K51), class 7 / 3 % 3 = 2 (软卧), departure 3 + 49 % 18 = 16 days ahead,
    // id 2008, berth 中铺 and 2 tickets. A negative serial counts as 0.
    const size_t n = static_cast<size_t>(std::max(serial, 0));
    const TRoute& route = kRoutes[n % std::size(kRoutes)];
    // Dividing before taking the remainder keeps the class from being tied to the route: T25 comes
    // up at n = 0, 6 and 12 and gets classes 0, 2 and 1.
    const std::string carriage = route.Seats ? kSeatClasses[n / 2 % 2] : kBerthClasses[n / 3 % 3];
    const QDate depart = updated.date().addDays(3 + static_cast<qint64>(n * 7 % 18));
    // The title stays empty at first because TitleOf reads the other fields.
    TSampleListing listing{std::to_string(2001 + n),
                           route.Train,
                           route.From,
                           route.To,
                           carriage,
                           depart.toString(QStringLiteral("yyyy-MM-dd")).toStdString(),
                           updated.toString(QStringLiteral("yyyy-MM-dd HH:mm")).toStdString(),
                           std::string()};
    // Berths are sold by place: lower, middle, upper.
    listing.Title = TitleOf(listing, carriage.ends_with("卧") ? kBerths[n % 3] : "",
                            static_cast<int>(n % 3 + 1));
    return listing;
}

std::string TSampleListings::TitleOf(const TSampleListing& listing, const std::string& berth,
                                     int tickets) {
    // A departure of 2024-05-03 is written 5月3日, without leading zeros; text that is no such date
    // goes into the title as it stands.
    const QDate depart =
        QDate::fromString(QString::fromStdString(listing.Depart), QStringLiteral("yyyy-MM-dd"));
    const std::string day = depart.isValid() ? std::to_string(depart.month()) + "月" +
                                                   std::to_string(depart.day()) + "日"
                                             : listing.Depart;
    return "转让" + day + listing.Train + "次" + listing.From + "至" + listing.To +
           listing.Carriage + berth + std::to_string(tickets) + "张";
}

// The root must end in a slash. TSampleSite::Serve takes the id back out of this form, so the two
// have to change together.
std::string TSampleListings::ListingUrl(const std::string& siteRoot,
                                        const TSampleListing& listing) {
    return siteRoot + "ticket/" + listing.Id + ".html";
}

std::string TSampleListings::SearchPage(const std::string& siteRoot, const std::string& queryUtf8,
                                        const std::vector<TSampleListing>& listings,
                                        bool withUpdateTime) {
    std::string page = kPageHead;
    page += "车票转让 - " + escapeHtml(queryUtf8) + "</title>\n" + kStyle + "</head>\n<body>\n";
    // The count is that of the list passed in, so offers repeated by the caller are counted each
    // time.
    page += "<h1>火车票转让信息</h1>\n<p class=\"summary\">共找到 " +
            std::to_string(listings.size()) + " 条转让信息</p>\n<div class=\"list\">\n";
    for (const TSampleListing& l : listings) {
        const std::string url = escapeHtml(ListingUrl(siteRoot, l));
        page += "<ul class=\"offer\">\n<li class=\"title\"><a onclick=\"clickTicket('" +
                escapeHtml(l.Train) + "', '" + escapeHtml(l.Carriage) + "', '" +
                escapeHtml(l.Depart) + "', '" + url + "');\" href=\"" + url + "\" title=\"" +
                escapeHtml(l.Title) + "\" target=\"_blank\">" + escapeHtml(l.Title) + "</a></li>\n";
        page +=
            "<li class=\"route\">" + escapeHtml(l.From) + " &rarr; " + escapeHtml(l.To) + "</li>\n";
        if (withUpdateTime) page += "<li class=\"\">" + escapeHtml(l.Updated) + "</li>\n";
        page += "</ul>\n";
    }
    page += "</div>\n</body>\n</html>\n";
    return page;
}

std::string TSampleListings::ListingPage(const TSampleListing& l) {
    std::string page = kPageHead;
    page += escapeHtml(l.Title) + "</title>\n" + kStyle + "</head>\n<body>\n<h1>" +
            escapeHtml(l.Title) + "</h1>\n<table>\n";
    // The rows point at the strings of l, which outlives the loop, so nothing is copied.
    const std::pair<const char*, const std::string*> rows[] = {
        {"车次", &l.Train},        {"出发站", &l.From},     {"到达站", &l.To},
        {"车厢类型", &l.Carriage}, {"发车日期", &l.Depart}, {"更新时间", &l.Updated}};
    for (const auto& [name, value] : rows)
        page += std::string("<tr><th>") + name + "</th><td>" + escapeHtml(*value) + "</td></tr>\n";
    page += "</table>\n<p>请与转让人当面交易,注意核对车票信息。</p>\n</body>\n</html>\n";
    return page;
}

// The link is relative and so works for whatever host and port the client used.
std::string TSampleListings::HomePage() {
    return std::string(kPageHead) + "Fernlow 官方网站</title>\n" + kStyle +
           "</head>\n<body>\n<h1>欢迎使用Fernlow</h1>\n<p>这是火车票转让信息查询的示例网站。"
           "</p>\n<p><a href=\"search.php?T=Ticket&amp;Cat=sale&amp;q=T25\">查看T25次的转让信息</a>"
           "</p>\n</body>\n</html>\n";
}

std::string TSampleListings::NewsPage() {
    return std::string(kPageHead) + "DunixIT资讯</title>\n" + kStyle +
           "</head>\n<body>\n<h1>DunixIT资讯</h1>\n<ul>\n<li>春运火车票今日开售</li>\n"
           "<li>部分线路增开临时旅客列车</li>\n</ul>\n</body>\n</html>\n";
}
