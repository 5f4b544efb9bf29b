#include "SearchRequest.h"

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
    return c != 0 && std::string_view("-._~!$&'()*+,;=:@/?%").find(static_cast<char>(c)) != std::string_view::npos;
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

QString SearchBusyText(TSearchKind kind) {
    return kind == TSearchKind::Refresh ? QStringLiteral("自动刷新中...") : QStringLiteral("更新中...");
}

QString RefreshDoneText(int newCount, QTime ended, bool filtered) {
    QString when = QStringLiteral(" (") + ended.toString(QStringLiteral("HH:mm")) + QStringLiteral(")");
    if (filtered) when.prepend(QStringLiteral(" (筛选后)"));
    if (newCount == 0) return QStringLiteral("自动刷新: 无新信息") + when;
    return QStringLiteral("自动刷新: 新增%1条").arg(newCount) + when;
}

QString SearchDoneText(const THttpGetResult& result, TSearchKind kind) {
    using F = THttpGetResult::TFailure;
    QString reason;
    switch (result.Failure) {
        case F::None: return QStringLiteral("更新完成.(双击标题查看详细信息)");
        case F::Refused: reason = QStringLiteral("无法连接服务器"); break;
        case F::HostNotFound: reason = QStringLiteral("找不到服务器"); break;
        case F::Timeout: reason = QStringLiteral("连接超时"); break;
        case F::Closed: reason = QStringLiteral("连接中断"); break;
        case F::HttpStatus: reason = QStringLiteral("HTTP %1").arg(result.HttpStatus); break;
        case F::TooManyRedirects: reason = QStringLiteral("重定向次数过多"); break;
        case F::TooLarge: reason = QStringLiteral("页面过大"); break;
        case F::Cancelled: reason = QStringLiteral("已取消"); break;
        case F::Other: reason = QStringLiteral("网络错误"); break;
    }
    const QString failed = kind == TSearchKind::Refresh ? QStringLiteral("自动刷新失败.(") : QStringLiteral("更新失败.(");
    return failed + reason + QStringLiteral(")");
}
