#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Common/CommUnits/ZarnAdList.h"
#include "Common/CommUnits/ZarnAdProvider.h"

class IAdDisplay;
class QTimer;

// A non-visual component that fetches the ad list through its provider, keeps
// the ads and, on a timer, shows one after another in its display control
// AdLabel (any control that answers IAdDisplay).
class TZarnAdMgr : public QObject {
    Q_OBJECT

public:
    enum TAdShowMode : quint8 {
        asmSequence,  // the ads in list order
        asmRandom     // a randomly drawn ad on each tick
    };
    Q_ENUM(TAdShowMode)

    using TNotifyEvent = std::function<void(QObject* Sender)>;
    using TZarnOnGetContent =
        std::function<void(QObject* Sender, const std::string& s, bool& Handled)>;
    // Draws an index from 0 to Count - 1.
    using TRandomIndex = std::function<int(int Count)>;

private:
    Q_PROPERTY(TNotifyEvent OnError READ GetOnError WRITE SetOnError)
    Q_PROPERTY(TAdShowMode ShowMode READ ShowMode WRITE SetShowMode)
    Q_PROPERTY(TZarnOnGetContent OnGetContent READ GetOnGetContent WRITE SetOnGetContent)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(QWidget* AdLabel READ AdLabel WRITE SetAdLabel)
    Q_PROPERTY(std::string XmlPath READ XmlPath WRITE SetXmlPath)

public:
    explicit TZarnAdMgr(QObject* Owner = nullptr);
    ~TZarnAdMgr() override;

    // Raised with Sender = the manager when a response holds no ad list (no
    // root at XmlPath, no usable "interval", no ad selection) or its handling
    // fails otherwise.
    TNotifyEvent OnError;
    TAdShowMode ShowMode() const { return FShowMode; }
    void SetShowMode(TAdShowMode Value) { FShowMode = Value; }
    // Raised first for every response, with its text; setting Handled to true
    // leaves the response unread and the manager as it was.
    TZarnOnGetContent OnGetContent;
    // Whether the timer runs once a list has been read; a later change
    // neither starts nor stops it.
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value) { FEnabled = Value; }
    // Not owned; a control destroyed before the manager is no longer used.
    QWidget* AdLabel() const { return FAdLabel; }
    void SetAdLabel(QWidget* Value) { FAdLabel = Value; }
    // XPath of the list's root element, code page 936 text.
    const std::string& XmlPath() const { return FXmlPath; }
    void SetXmlPath(const std::string& Value) { FXmlPath = Value; }

    // The events as the meta-object sees them; code assigns the members directly.
    TNotifyEvent GetOnError() const { return OnError; }
    void SetOnError(TNotifyEvent Value) { OnError = std::move(Value); }
    TZarnOnGetContent GetOnGetContent() const { return OnGetContent; }
    void SetOnGetContent(TZarnOnGetContent Value) { OnGetContent = std::move(Value); }

    // Starts fetching the list and returns at once; the provider's Request
    // says what it throws.
    virtual void LoadFromUrl(const std::string& Address, const std::string& Method);

    // The provider's completion: reads the list, appending its ads to those
    // already held, and shows an ad at once.
    void HandleResponse(QObject* Sender, const std::string& Text, const TXmlDocument* Doc);
    // Shows the next ad (or ads, for a display with several positions).
    void TimerTick();

    // The ads held, in list order.
    const std::vector<TZarnAdInfo>& Ads() const { return FAds; }
    // Replaces the random draw (by default a standard engine with its default
    // seed, so every run draws the same sequence).
    void SetRandomIndex(TRandomIndex Draw) { FRandomIndex = std::move(Draw); }

private:
    // False when the document holds no ad list.
    bool ReadAdList(const TXmlDocument& Doc);
    void ShowAdAt(IAdDisplay& Display, int Index, int Position) const;
    void RaiseError();

    std::unique_ptr<TZarnAdProvider> FProvider;
    QTimer* FTimer;
    std::vector<TZarnAdInfo> FAds;
    bool FEnabled = false;
    QPointer<QWidget> FAdLabel;
    std::string FXmlPath;
    TAdShowMode FShowMode = asmSequence;
    int FCurrentIndex = 0;
    std::mt19937 FRandom;
    TRandomIndex FRandomIndex;
};
