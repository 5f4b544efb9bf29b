#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

class QLineEdit;
class QTreeView;
class QWidget;
class TPelmoConfig;
class TTicketSortModel;

// The parts of the window whose state is remembered.
struct TWindowParts {
    QWidget* Window;
    QTreeView* List;
    QLineEdit* SearchText;
    // The sort of the search by hand (its session changes when it becomes a watch).
    std::function<TTicketSortModel*()> HandSort;
    // Says a text in the status bar.
    std::function<void(const QString&)> Say;
};

// What the window remembers across restarts, in the settings file: its size
// and place, the columns, the sort of the search by hand and the last search
// text (the watches are the watch service's to remember). Restored once at
// start; written whenever something changes (soon after, gathered), so a
// crash or a logout keeps it. A value of the wrong type has its default.
class TWindowMemory : public QObject {
    Q_OBJECT

public:
    TWindowMemory(TWindowParts Parts, TPelmoConfig& Settings);

    void Restore();
    // Writes the settings at once (the window is closing).
    void SaveNow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SaveSoon() { FSaveSoon.start(); }
    void RestoreList();

    const TWindowParts FParts;
    TPelmoConfig& FSettings;
    QTimer FSaveSoon;
    bool FSaveFailedSaid = false;
};
