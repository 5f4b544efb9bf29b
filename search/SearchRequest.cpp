#include "search/SearchRequest.h"

std::string SearchAddress(std::string_view siteRoot, std::string_view queryGbk) {
    std::string address(siteRoot);
    address += "search.php?T=Ticket&Cat=sale&q=";
    address += queryGbk;
    return address;
}

namespace {

// RFC 3986 unreserved characters, sub-delims, ":", "@", "/" and "?" may stand
// in a request target as they are; "%" is kept so that an escape the user
// typed reaches the site as typed.
bool mayStandInTarget(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    return c != 0 && std::string_view("-._~!$&'()*+,;=:@/?%").find(static_cast<char>(c)) !=
                         std::string_view::npos;
}

}  // namespace

QUrl SearchRequestUrl(std::string_view address) {
    static constexpr char hex[] = "0123456789ABCDEF";
    QByteArray encoded;
    encoded.reserve(static_cast<qsizetype>(address.size()) * 3);
    for (char ch : address) {
        const auto c = static_cast<unsigned char>(ch);
        if (mayStandInTarget(c)) {
            encoded.append(ch);
        } else {
            encoded.append('%').append(hex[c >> 4]).append(hex[c & 0xF]);
        }
    }
    // Tolerant parsing turns a lone "%" that starts no escape into "%25".
    return QUrl::fromEncoded(encoded, QUrl::TolerantMode);
}

THttpGetOptions SearchHttpOptions() {
    THttpGetOptions options;
    options.Accept = QByteArrayLiteral("text/html, */*");
    options.UserAgent = QByteArrayLiteral("Mozilla/3.0 (compatible; Indy Library)");
    return options;  // with the one policy of every fetch: 15 redirects, 30 s stall, 120 s, 32 MiB
}
