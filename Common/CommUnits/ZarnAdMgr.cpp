#include "Common/CommUnits/ZarnAdMgr.h"

#include <QTimer>

#include "Common/CommUnits/ZarnAdDisplay.h"

TZarnAdMgr::TZarnAdMgr(QObject* Owner)
    : QObject(Owner),
      FProvider(std::make_unique<TZarnAdProvider>(std::string())),
      FTimer(new QTimer(this)) {
    FProvider->OnResponse = [this](QObject* Sender, const std::string& Text,
                                   const TXmlDocument* Doc) { HandleResponse(Sender, Text, Doc); };
    // No interval here: the timer never runs before a list has set one.
    connect(FTimer, &QTimer::timeout, this, &TZarnAdMgr::TimerTick);
    FRandomIndex = [this](int Count) {
        return std::uniform_int_distribution<int>(0, Count - 1)(FRandom);
    };
}

// The provider goes first, so a request still running never completes into
// a manager that is going away.
TZarnAdMgr::~TZarnAdMgr() {
    FProvider.reset();
}

void TZarnAdMgr::LoadFromUrl(const std::string& Address, const std::string& Method) {
    FProvider->Request(Address, Method);
}

void TZarnAdMgr::HandleResponse(QObject*, const std::string& Text, const TXmlDocument* Doc) {
    // A failure anywhere in here is reported as OnError, never passed back
    // to the provider.
    try {
        bool handled = false;
        if (OnGetContent) OnGetContent(this, Text, handled);
        if (handled) return;
        FCurrentIndex = 0;
        // Without a document there is no list to read; the ads held so far still show.
        if (Doc && !ReadAdList(*Doc)) {
            RaiseError();
            return;
        }
        TimerTick();
    } catch (...) {
        RaiseError();
    }
}

bool TZarnAdMgr::ReadAdList(const TXmlDocument& Doc) {
    const TXmlNode root = Doc.SelectSingleNode(FXmlPath);
    if (!root) return false;
    const std::optional<int> interval = AdIntervalOf(root);
    if (!interval) return false;
    // A running timer restarts only when its interval really changes.
    if (FTimer->interval() != *interval) FTimer->setInterval(*interval);

    const std::optional<std::vector<TXmlNode>> ads = Doc.SelectNodes(FXmlPath + "/ad");
    if (!ads) return false;
    // Ads of an earlier response stay ahead of the new ones.
    for (const TXmlNode& ad : *ads)
        if (ad) FAds.push_back(AdInfoOf(ad));
    if (FEnabled && !FTimer->isActive()) FTimer->start();
    if (!FEnabled && FTimer->isActive()) FTimer->stop();
    return true;
}

void TZarnAdMgr::TimerTick() {
    // Asked afresh every tick: the control may have gone or changed.
    IAdDisplay* display = qobject_cast<IAdDisplay*>(FAdLabel.data());
    if (!display || FAds.empty()) return;
    const int count = static_cast<int>(FAds.size());
    if (FShowMode == asmRandom) {
        // Only the first position is filled, however many the display has.
        ShowAdAt(*display, FRandomIndex(count), 0);
        return;
    }
    // The count is asked after each ad, so every tick shows at least one.
    int i = FCurrentIndex;
    int j = 0;
    do {
        ShowAdAt(*display, i, j);
        ++i;
        ++j;
        if (i > count - 1) i = 0;
    } while (j < display->GetAdCount());
    FCurrentIndex = i;
}

void TZarnAdMgr::ShowAdAt(IAdDisplay& Display, int Index, int Position) const {
    if (Index < 0 || Index >= static_cast<int>(FAds.size())) return;
    const TZarnAdInfo& ad = FAds[static_cast<size_t>(Index)];
    Display.ShowAd(Position, ad.Title, ad.Link, ad.Hint);
}

void TZarnAdMgr::RaiseError() {
    if (OnError) OnError(this);
}
