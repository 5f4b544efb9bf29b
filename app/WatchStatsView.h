#pragma once

#include <QWidget>

#include "app/CsvExport.h"
#include "watch/WatchStats.h"

class QLabel;
class QPushButton;
class TStatsChart;

// The pictures of a watch's history: new offers by hour and by weekday, how
// long offers stayed listed, and the sentence that says it in words (the
// charts' accessible description). Saved as a PNG on request. The charts are
// made when the figures are first shown, one a turn of the event loop; Shown
// says when all of them show the figures.
class TWatchStatsView : public QWidget {
    Q_OBJECT

public:
    TWatchStatsView(const QString& Text, TAskSaveFileName AskSaveFileName,
                    QWidget* Parent = nullptr);

    // Shows Stats: the charts when there are enough offers, else why not.
    void ShowStats(const TWatchStats& Stats);
    // No figures to show, and why.
    void ShowNothing(const QString& Why);

    QLabel* Label_Sentence = nullptr;
    TStatsChart* Chart_ByHour = nullptr;
    TStatsChart* Chart_ByWeekday = nullptr;
    TStatsChart* Chart_Listed = nullptr;
    QPushButton* Btn_SavePicture = nullptr;
    QLabel* Label_Saved = nullptr;

signals:
    void Shown();

private:
    void ShowNextChart();
    TStatsChart* NewChart(const QString& Name, const QString& Title, const QStringList& Categories,
                          const QStringList& Spoken, const QList<int>& Counts);
    void Btn_SavePictureClick();

    const QString FText;
    const TAskSaveFileName FAskSaveFileName;
    QWidget* FCharts = nullptr;
    TWatchStats FStats;
};
