/*
 * Words the outcomes of searches, refreshes, pushes and storage as Chinese status texts, each made
 * from its arguments alone. FailureReasonText supplies the reason that SearchDoneText and
 * PushFailedText put in parentheses, and RefreshRetryText extends a failure text that is already
 * worded.
 */
#include "watch/StatusTexts.h"

namespace {

// The leading blank lets callers append it directly: 07:05 gives " (07:05)". An invalid time
// leaves the parentheses empty.
QString at(QTime ended) {
    return QStringLiteral(" (") + ended.toString(QStringLiteral("HH:mm")) + QStringLiteral(")");
}

}  // namespace

QString SearchBusyText(TSearchKind kind) {
    return kind == TSearchKind::Refresh ? QStringLiteral("自动刷新中...")
                                        : QStringLiteral("更新中...");
}

QString RefreshDoneText(int newCount, QTime ended, bool filtered) {
    QString when = at(ended);
    // The filter note goes before the time: three new listings at 07:05 read "自动刷新: 新增3条 (筛选后)
    // (07:05)".
    if (filtered) when.prepend(QStringLiteral(" (筛选后)"));
    if (newCount == 0) return QStringLiteral("自动刷新: 无新信息") + when;
    return QStringLiteral("自动刷新: 新增%1条").arg(newCount) + when;
}

QString RefreshEmptyPageText(QTime ended) {
    return QStringLiteral("自动刷新: 页面无转让信息, 列表保留") + at(ended);
}

QString RefreshRetryText(const QString& failed, QTime retry) {
    // The failure text stays whole in front, as in "自动刷新失败.(连接超时), 07:05 重试".
    return failed + QStringLiteral(", ") + retry.toString(QStringLiteral("HH:mm")) +
           QStringLiteral(" 重试");
}

QString SiteLimitText(QTime until) {
    return QStringLiteral("网站限流, ") + until.toString(QStringLiteral("HH:mm")) +
           QStringLiteral(" 恢复自动刷新");
}

QString SiteLimitOverText(QTime ended) {
    return QStringLiteral("网站限流结束") + at(ended);
}

QString RestoredText(const QDateTime& lastRefreshed) {
    // Carries the day as well as the time, because the refresh may date from an earlier day; the
    // year is not shown.
    return QStringLiteral("上次刷新: ") + lastRefreshed.toString(QStringLiteral("MM-dd HH:mm"));
}

QString SettingsNotSavingText() {
    return QStringLiteral("无法保存设置, 关注和窗口设置仅在本次运行有效");
}

QString WatchLimitText(int most) {
    return QStringLiteral("最多关注%1个查询, 请先取消一个关注").arg(most);
}

QString StoreSetAsideText(const QString& asideName) {
    return QStringLiteral("记录文件已损坏, 已另存为 %1 并新建").arg(asideName);
}

QString StoreNotSavingText() {
    return QStringLiteral("无法保存记录, 关注仅保留在内存中");
}

QString StoreNewerText() {
    return QStringLiteral("记录文件来自较新版本, 未作改动, 本次记录仅保留在内存中");
}

QString FailureReasonText(const THttpGetResult& result) {
    using F = THttpGetResult::TFailure;
    // Without a default label, compilers can warn when a new failure kind has no case here. Other,
    // and a value outside the enum, reach the general text after the switch.
    switch (result.Failure) {
        case F::None:
            return QString();
        case F::Refused:
            return QStringLiteral("无法连接服务器");
        case F::HostNotFound:
            return QStringLiteral("找不到服务器");
        case F::Timeout:
            return QStringLiteral("连接超时");
        case F::Closed:
            return QStringLiteral("连接中断");
        case F::HttpStatus:
            // The one reason that carries a number from the result: status 503 reads "HTTP 503".
            return QStringLiteral("HTTP %1").arg(result.HttpStatus);
        case F::TooManyRedirects:
            return QStringLiteral("重定向次数过多");
        case F::TooLarge:
            return QStringLiteral("页面过大");
        case F::Cancelled:
            return QStringLiteral("已取消");
        case F::Other:
            break;
    }
    return QStringLiteral("网络错误");
}

QString SearchDoneText(const THttpGetResult& result, TSearchKind kind) {
    // A success reads the same for both kinds; kind only picks the wording of a failure.
    if (result.Ok()) return QStringLiteral("更新完成.(双击标题查看详细信息)");
    // Both prefixes end with an open parenthesis, which the return below closes after the reason.
    const QString failed = kind == TSearchKind::Refresh ? QStringLiteral("自动刷新失败.(")
                                                        : QStringLiteral("更新失败.(");
    return failed + FailureReasonText(result) + QStringLiteral(")");
}

QString PushFailedText(const THttpGetResult& result) {
    // Meant for a failed result: success is not checked here, and its empty reason would leave
    // empty parentheses.
    return QStringLiteral("推送失败.(") + FailureReasonText(result) + QStringLiteral(")");
}

QString WatchedElsewhereText(qint64 pid) {
    return QStringLiteral("关注由另一进程 (PID %1) 进行中").arg(pid);
}
