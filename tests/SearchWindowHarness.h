#pragma once

// A real main window wired to a sample site on a loopback port of the test's
// choosing, with the status texts it shows recorded in order.
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <algorithm>
#include <memory>

#include "ListViewRows.h"
#include "app/PelmoMain.h"
#include "sample-site/SampleSite.h"
#include "watch/StatusTexts.h"

// The status texts a search leaves in panel 0.
inline const QString kUpdating = SearchBusyText();
inline const QString kDone = [] {
    THttpGetResult done;
    done.Failure = THttpGetResult::TFailure::None;
    return SearchDoneText(done);
}();

class TSearchWindowHarness {
public:
    // rootSuffix goes between the site root and the search path, e.g. "status/404/".
    explicit TSearchWindowHarness(const std::string& rootSuffix = std::string()) {
        if (Site.Start("127.0.0.1", 0) < 0) qFatal("sample site did not start");
        Form = std::make_unique<TForm_Tickets>(nullptr, Site.Root() + rootSuffix,
                                               Site.Root() + "adlist.xml");
        QObject::connect(Form.get(), &TForm_Tickets::StatusTextChanged, Form.get(),
                         [this](int panel, const QString& text) {
                             if (panel == 0) Statuses << text;
                         });
        Form->show();
    }

    // Types text into the search box the way a user does (Chinese through the
    // input method) and presses Enter.
    void TypeAndEnter(const QString& text) {
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QApplication::sendEvent(Form->Edit_Cc, &commit);
        PressEnter();
    }

    void PressEnter() { QTest::keyClick(Form->Edit_Cc, Qt::Key_Return); }

    // True once `count` searches have reported their end and the button is usable again.
    bool WaitForSearchesDone(int count, int timeoutMs = 30000) {
        return WaitForEnds({QStringLiteral("更新完成"), QStringLiteral("更新失败")}, count,
                           timeoutMs);
    }

    // True once `count` refreshes have reported their end (new listings, none, or failure).
    bool WaitForRefreshesDone(int count, int timeoutMs = 30000) {
        return WaitForEnds(kRefreshEnds, count, timeoutMs);
    }
    int RefreshesDone() const { return EndsSeen(kRefreshEnds); }

    // True once `count` statuses starting with one of endings have been shown
    // and the button is usable again.
    bool WaitForEnds(const QStringList& endings, int count, int timeoutMs) {
        return QTest::qWaitFor(
            [&] { return EndsSeen(endings) >= count && Form->Btn_Refresh->isEnabled(); },
            timeoutMs);
    }
    int EndsSeen(const QStringList& endings) const {
        return int(std::count_if(Statuses.begin(), Statuses.end(), [&](const QString& s) {
            return std::any_of(endings.begin(), endings.end(),
                               [&](const QString& e) { return s.startsWith(e); });
        }));
    }
    inline static const QStringList kRefreshEnds{QStringLiteral("自动刷新:"),
                                                 QStringLiteral("自动刷新失败")};

    // The search requests the site has had (the window also asks it for the ad list).
    std::vector<TSampleSite::TRequestSeen> SearchRequests() const {
        std::vector<TSampleSite::TRequestSeen> searches;
        for (const auto& request : Site.Requests())
            if (request.Target.find("search.php") != std::string::npos) searches.push_back(request);
        return searches;
    }

    bool WaitForRequests(size_t count) {
        return QTest::qWaitFor([&] { return SearchRequests().size() >= count; }, 30000);
    }

    // The window's rows as shown.
    TShownRows Rows() const {
        TShownRows rows;
        for (int i = 0; i < ShownRowCount(*Form); ++i) {
            const TTickData* data = ShownTickData(*Form, i);
            rows << TShownRow{
                ShownCell(*Form, i, 0),
                ShownCell(*Form, i, 1),
                ShownCell(*Form, i, 2),
                ShownCell(*Form, i, 3),
                ShownCell(*Form, i, 4),
                data ? std::optional(QString::fromStdString(data->Url)) : std::nullopt};
        }
        return rows;
    }

    // What the site lists for a query, as the window should show it.
    TShownRows ExpectedRows(const QString& query) const {
        TShownRows rows;
        for (const TSampleListing& l : Site.Listings().Matching(query.toStdString()))
            rows << TShownRow{QString::fromStdString(l.Title),
                              QString::fromStdString(l.Train),
                              QString::fromStdString(l.Carriage),
                              QString::fromStdString(l.Depart),
                              QString::fromStdString(l.Updated),
                              QString::fromStdString(TSampleListings::ListingUrl(Site.Root(), l))};
        return rows;
    }

    TSampleSite Site;
    std::unique_ptr<TForm_Tickets> Form;
    QStringList Statuses;
};
