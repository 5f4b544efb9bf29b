/*
 * Sends each refresh's offers down one of two paths: told at once, or put in FHeld until the quiet
 * hours are over. Take and the timer both go through CheckEnd, which either plans another look or
 * empties FHeld into one Tell. While something is held, the timer is started again at each look,
 * so changed settings or a changed clock are noticed.
 */
#include "alerts/QuietHours.h"

#include "alerts/AlertSettings.h"
#include "alerts/NewOffersMessage.h"
#include "watch/TicketSearch.h"

namespace {
constexpr std::chrono::milliseconds kLongestCheck = std::chrono::minutes(1);
}  // namespace

TQuietHours::TQuietHours(TWatchService& Service, const TAlertSettings& Settings, QObject* parent)
    : QObject(parent), FSettings(Settings) {
    FCheck.setSingleShot(true);
    connect(&FCheck, &QTimer::timeout, this, &TQuietHours::CheckEnd);
    connect(&Service, &TWatchService::NewOffers, this, &TQuietHours::Take);
}

bool TQuietHours::Within(const QTime& From, const QTime& Until, const QTime& At) {
    // For 22:00 to 07:00 the second case applies: 23:30 passes its first test, 06:59 its second,
    // and 07:00 neither.
    if (From < Until) return At >= From && At < Until;
    if (Until < From) return At >= From || At < Until;
    return false;
}

bool TQuietHours::IsQuiet() const {
    return FSettings.QuietHoursOn() &&
           Within(FSettings.QuietFrom(), FSettings.QuietUntil(), FClock().time());
}

int TQuietHours::HeldCount() const {
    int count = 0;
    // Offers are counted, not refreshes: two refreshes with 2 and 3 offers give 5.
    for (const auto& held : FHeld) count += static_cast<int>(held.second.Offers.size());
    return count;
}

std::optional<std::chrono::milliseconds> TQuietHours::TimeToCheck() const {
    if (FHeld.empty()) return std::nullopt;
    const QDateTime now = FClock();
    QDateTime end(now.date(), FSettings.QuietUntil());
    // At 23:30 with an end of 07:00, today's end is past, so tomorrow's counts: 7.5 hours, cut to
    // 60000 ms. At 06:59:40 the wait is 20000 ms.
    if (end <= now) end = end.addDays(1);
    return std::min(std::chrono::milliseconds(now.msecsTo(end)), kLongestCheck);
}

void TQuietHours::Take(const TNewOffers& Found) {
    CheckEnd();  // what a night held is told before the morning's first news
    if (Found.Offers.empty()) return;
    if (!IsQuiet()) {
        emit Tell(NewOffersNews(Found));
        return;
    }
    FHeld.emplace_back(Found.Watch, Found);
    PlanCheck();
}

void TQuietHours::CheckEnd() {
    if (FHeld.empty()) return;
    if (IsQuiet()) {
        PlanCheck();
        return;
    }
    std::vector<TNewOffers> held;
    held.reserve(FHeld.size());
    for (auto& [watch, found] : FHeld) {
        found.Watch = watch;  // none, when the watch went meanwhile
        held.push_back(std::move(found));
    }
    // Emptied before Tell, so a receiver that calls back in finds nothing held and the news is not
    // told twice.
    FHeld.clear();
    FCheck.stop();
    emit Tell(HeldOffersNews(held));
}

void TQuietHours::PlanCheck() {
    if (const auto wait = TimeToCheck()) FCheck.start(*wait);
}
