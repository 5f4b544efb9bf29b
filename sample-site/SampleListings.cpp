#include "SampleListings.h"

#include <QFile>
#include <QString>

namespace {

std::string escapeHtml(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

bool containsFolded(const std::string& haystack, const std::string& needle) {
    return QString::fromStdString(haystack).contains(QString::fromStdString(needle), Qt::CaseInsensitive);
}

const char kPageHead[] =
    "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>";
const char kStyle[] =
    "<style>body{font-family:sans-serif;margin:2em}ul.offer{list-style:none;border-bottom:1px "
    "solid #ccc;padding:.5em 0}ul.offer li{display:inline-block;margin-right:2em}</style>\n";

}  // namespace

TSampleListings::TSampleListings() {
    QFile file(QStringLiteral(":/sample-site/listings.tsv"));
    if (!file.open(QIODevice::ReadOnly)) return;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.isEmpty() || line.startsWith('#')) continue;
        const QList<QByteArray> f = line.split('\t');
        if (f.size() != 8) continue;
        FAll.push_back({f[0].toStdString(), f[1].toStdString(), f[2].toStdString(),
                        f[3].toStdString(), f[4].toStdString(), f[5].toStdString(),
                        f[6].toStdString(), f[7].toStdString()});
    }
}

std::vector<TSampleListing> TSampleListings::Matching(const std::string& queryUtf8) const {
    std::vector<TSampleListing> hits;
    for (const TSampleListing& l : FAll)
        if (queryUtf8.empty() || containsFolded(l.Train, queryUtf8) ||
            containsFolded(l.From, queryUtf8) || containsFolded(l.To, queryUtf8))
            hits.push_back(l);
    return hits;
}

const TSampleListing* TSampleListings::Find(const std::string& id) const {
    for (const TSampleListing& l : FAll)
        if (l.Id == id) return &l;
    return nullptr;
}

std::string TSampleListings::ListingUrl(const std::string& siteRoot, const TSampleListing& listing) {
    return siteRoot + "ticket/" + listing.Id + ".html";
}

std::string TSampleListings::SearchPage(const std::string& siteRoot, const std::string& queryUtf8,
                                        const std::vector<TSampleListing>& listings, bool withUpdateTime) {
    std::string page = kPageHead;
    page += "车票转让 - " + escapeHtml(queryUtf8) + "</title>\n" + kStyle + "</head>\n<body>\n";
    page += "<h1>火车票转让信息</h1>\n<p class=\"summary\">共找到 " +
            std::to_string(listings.size()) + " 条转让信息</p>\n<div class=\"list\">\n";
    for (const TSampleListing& l : listings) {
        const std::string url = escapeHtml(ListingUrl(siteRoot, l));
        page += "<ul class=\"offer\">\n<li class=\"title\"><a onclick=\"clickTicket('" +
                escapeHtml(l.Train) + "', '" + escapeHtml(l.Carriage) + "', '" +
                escapeHtml(l.Depart) + "', '" + url + "');\" href=\"" + url + "\" title=\"" +
                escapeHtml(l.Title) + "\" target=\"_blank\">" + escapeHtml(l.Title) + "</a></li>\n";
        page += "<li class=\"route\">" + escapeHtml(l.From) + " &rarr; " + escapeHtml(l.To) + "</li>\n";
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
    const std::pair<const char*, const std::string*> rows[] = {
        {"车次", &l.Train}, {"出发站", &l.From}, {"到达站", &l.To}, {"车厢类型", &l.Carriage},
        {"发车日期", &l.Depart}, {"更新时间", &l.Updated}};
    for (const auto& [name, value] : rows)
        page += std::string("<tr><th>") + name + "</th><td>" + escapeHtml(*value) + "</td></tr>\n";
    page += "</table>\n<p>请与转让人当面交易,注意核对车票信息。</p>\n</body>\n</html>\n";
    return page;
}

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
