#pragma once

#include <QDateTime>
#include <QString>
#include <QTime>

#include "platform/HttpTypes.h"

// Every text a search session shows in the status bar, in one place: the
// worker reports outcomes, the session words them with these.

// What a search is run for: one the user asked for, whose rows fill an
// emptied list, or a refresh of a watch, whose page the list is brought in
// line with. The two speak differently in the status bar.
enum class TSearchKind { Search, Refresh };

// The status text of a search that is running.
QString SearchBusyText(TSearchKind kind = TSearchKind::Search);

// The status text a finished search leaves. A refresh that got its page says
// what was new instead: see RefreshDoneText.
QString SearchDoneText(const THttpGetResult& result, TSearchKind kind = TSearchKind::Search);

// The status text of a refresh that got its page: how many listings were new
// (of those the watch's filter lets through, when filtered) and when it ended.
QString RefreshDoneText(int newCount, QTime ended, bool filtered = false);

// A refresh answered by a page without any listing while the list has rows
// (a maintenance or login page): the rows are kept, once.
QString RefreshEmptyPageText(QTime ended);

// A failed refresh's text with the time its watch tries again.
QString RefreshRetryText(const QString& failed, QTime retry);

// The site asked for no more requests before until.
QString SiteLimitText(QTime until);

// The site's request to wait is over, since ended.
QString SiteLimitOverText(QTime ended);

// A watch brought back from an earlier run, before its first refresh in this one.
QString RestoredText(const QDateTime& lastRefreshed);

// The settings file cannot be written: nothing set up now outlasts the program.
QString SettingsNotSavingText();

// Another process (a watch without a window) refreshes the watches of the store.
QString WatchedElsewhereText(qint64 pid);

// Why a fetch failed, in the words of the status bar; empty for a success.
QString FailureReasonText(const THttpGetResult& result);

// A push to the phone did not go through; the watch goes on.
QString PushFailedText(const THttpGetResult& result);

// A watch more than the list holds was asked for.
QString WatchLimitText(int most);

// The store of offers seen could not be read: it was kept under asideName (a
// file name) and a new one made.
QString StoreSetAsideText(const QString& asideName);

// Nothing can be written where the store of offers seen lives: what is seen
// lasts only while the program runs.
QString StoreNotSavingText();

// The store of offers seen is of a newer version of the program: it is left
// as it is, and what is seen lasts only while the program runs.
QString StoreNewerText();
