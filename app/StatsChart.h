#pragma once

#include <QChartView>
#include <QList>
#include <QStringList>

class QBarSet;

// One bar chart of a watch's figures: a bar for each category, its count
// written on it. A screen reader finds each bar as a child of the chart that
// reads its category and count ("7点: 12条").
class TStatsChart : public QChartView {
    Q_OBJECT

public:
    // Spoken: what a screen reader calls each bar; the categories by default.
    TStatsChart(const QString& Title, const QStringList& Categories, const QStringList& Spoken = {},
                QWidget* Parent = nullptr);

    // Virtual, as the window reaches the chart through its table only: the
    // chart is made by the charts library, loaded at run time (StatsCharts.h).
    virtual void SetCounts(const QList<int>& Counts);
    int BarCount() const { return int(FCategories.size()); }
    QString BarText(int Bar) const;
    // Where the bar is drawn, in the view's coordinates.
    QRect BarRect(int Bar) const;

protected:
    void changeEvent(QEvent* Event) override;

private:
    // The chart's texts in the program's font and colours, so they grow
    // and change with them.
    void UseFont();

    const QStringList FCategories;
    const QStringList FSpoken;
    QList<int> FCounts;
    QBarSet* FBars;
};

// What the charts library exports, found by name once it is loaded.
extern "C" TStatsChart* PelmoMakeStatsChart(const QString& Title, const QStringList& Categories,
                                            const QStringList& Spoken, QWidget* Parent);
