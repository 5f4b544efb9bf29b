/*
 * Draws a bar chart with Qt Charts and offers its bars to screen readers as children of the chart.
 * The constructor builds the series and axes once; after that SetCounts refills the one bar set
 * and rescales the count axis, and UseFont restyles the texts when the font or palette changes.
 * The accessible classes keep no figures of their own: they ask the chart for BarCount, BarText
 * and BarRect at each call, so they follow new counts without being told. Qt reaches them through
 * a factory that the first chart installs.
 */
#include "app/StatsChart.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QEvent>
#include <QPointer>
#include <QValueAxis>
#include <QWindow>
#include <algorithm>

namespace {

// A bar of a chart, to a screen reader: its category and count.
class TBarAccessible : public QAccessibleInterface {
public:
    TBarAccessible(TStatsChart* Chart, int Bar) : FChart(Chart), FBar(Bar) {}

    bool isValid() const override { return FChart && FBar < FChart->BarCount(); }
    // A bar has no QObject, so Qt cannot find this interface by object; the chart's interface
    // registers it and keeps its id.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return FChart ? FChart->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        return FChart ? QAccessible::queryAccessibleInterface(FChart) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text Kind) const override {
        return FChart && (Kind == QAccessible::Name || Kind == QAccessible::Value)
                   ? FChart->BarText(FBar)
                   : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!FChart) return {};
        const QRect bar = FChart->BarRect(FBar);
        return QRect(FChart->mapToGlobal(bar.topLeft()), bar.size());
    }
    QAccessible::Role role() const override { return QAccessible::StaticText; }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.readOnly = true;
        state.invisible = !FChart || !FChart->isVisible();
        return state;
    }

private:
    // Turns null by itself when the chart is destroyed.
    QPointer<TStatsChart> FChart;
    const int FBar;
};

// The chart, with its bars as children.
class TStatsChartAccessible : public QAccessibleWidget {
public:
    explicit TStatsChartAccessible(TStatsChart* Chart)
        : QAccessibleWidget(Chart, QAccessible::Chart) {}
    // Qt's registry holds the bars' interfaces under these ids; with no QObject behind them, none
    // would go by itself.
    ~TStatsChartAccessible() override {
        for (const QAccessible::Id id : FBars) QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return Chart()->BarCount(); }
    // Bars are made on first demand, with id 0 for those not made yet. Asking for bar 3 first
    // leaves the ids 0, 0, 0, n; asking again finds n and returns the same interface, not a second
    // one for the same bar.
    QAccessibleInterface* child(int Index) const override {
        if (Index < 0 || Index >= childCount()) return nullptr;
        if (FBars.size() <= Index) FBars.resize(Index + 1, 0);
        if (FBars[Index] == 0)
            FBars[Index] =
                QAccessible::registerAccessibleInterface(new TBarAccessible(Chart(), Index));
        return QAccessible::accessibleInterface(FBars[Index]);
    }
    int indexOfChild(const QAccessibleInterface* Child) const override {
        // A bar not yet made by child() has id 0 and cannot be the one passed in.
        for (int i = 0; i < FBars.size(); ++i)
            if (FBars[i] != 0 && QAccessible::accessibleInterface(FBars[i]) == Child) return i;
        return -1;
    }
    // X and Y are screen coordinates, as are the rectangles from rect().
    QAccessibleInterface* childAt(int X, int Y) const override {
        for (int i = 0; i < childCount(); ++i)
            if (child(i)->rect().contains(X, Y)) return child(i);
        return nullptr;
    }

private:
    TStatsChart* Chart() const { return static_cast<TStatsChart*>(widget()); }
    mutable QList<QAccessible::Id> FBars;
};

QAccessibleInterface* MakeChartAccessible(const QString& ClassName, QObject* Object) {
    // Qt calls the factory for other classes too; nullptr leaves those to the other factories.
    if (ClassName == QLatin1String(TStatsChart::staticMetaObject.className()))
        return new TStatsChartAccessible(static_cast<TStatsChart*>(Object));
    return nullptr;
}

}  // namespace

// Spoken is used only if it has one entry per category; otherwise the categories stand in, so
// BarText can index FSpoken with the same bar number.
TStatsChart::TStatsChart(const QString& Title, const QStringList& Categories,
                         const QStringList& Spoken, QWidget* Parent)
    // Given its chart at once: one set later leaves the first to its maker.
    : QChartView(new QChart, Parent),
      FCategories(Categories),
      FSpoken(Spoken.size() == Categories.size() ? Spoken : Categories),
      FBars(new QBarSet(Title)) {
    // The static's initialiser runs once in the process, so a second chart does not install the
    // factory again.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(MakeChartAccessible);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setRenderHint(QPainter::Antialiasing);
    setAccessibleName(Title);

    auto* series = new QBarSeries;
    series->append(FBars);
    series->setLabelsVisible(true);
    series->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
    QChart* chart = this->chart();
    chart->setTitle(Title);
    chart->legend()->hide();
    chart->addSeries(series);
    auto* categories = new QBarCategoryAxis;
    categories->append(Categories);
    // Qt's measure of Chinese labels is generous: it would cut 周一 to "...".
    categories->setTruncateLabels(false);
    // Series and axis must both belong to the chart before attachAxis can join them, hence the
    // order. The chart owns them from then on.
    chart->addAxis(categories, Qt::AlignBottom);
    series->attachAxis(categories);
    auto* counts = new QValueAxis;
    counts->setLabelFormat(QStringLiteral("%d"));
    chart->addAxis(counts, Qt::AlignLeft);
    series->attachAxis(counts);
    chart->setAnimationOptions(QChart::NoAnimation);
    // Both calls need the axes in place: UseFont walks over them, and SetCounts takes the first
    // vertical one.
    UseFont();
    SetCounts(QList<int>(Categories.size(), 0));
}

void TStatsChart::SetCounts(const QList<int>& Counts) {
    FCounts = Counts;
    // One count per category, whatever was passed: for 7 categories, 5 counts get two zeros at the
    // end, and of 9 the last two are dropped.
    FCounts.resize(FCategories.size(), 0);
    FBars->remove(0, FBars->count());
    QList<qreal> values;
    for (const int count : FCounts) values << count;
    FBars->append(values);
    // For an empty list max_element gives end(), which must not be read.
    const int most = FCounts.isEmpty() ? 0 : *std::max_element(FCounts.begin(), FCounts.end());
    // Room above the highest bar for its count; whole numbers on the axis.
    auto* axis = static_cast<QValueAxis*>(chart()->axes(Qt::Vertical).constFirst());
    // Adds a fifth, rounded up: 12 gives 12 + 16 / 5 = 15. When the highest count is 0 the sum is
    // 0 too, and the 1 keeps the range from being empty.
    axis->setRange(0, std::max(1, most + (most + 4) / 5));
    axis->applyNiceNumbers();
    axis->setLabelFormat(QStringLiteral("%d"));
}

QString TStatsChart::BarText(int Bar) const {
    if (Bar < 0 || Bar >= BarCount()) return {};
    return QStringLiteral("%1: %2条").arg(FSpoken[Bar]).arg(FCounts.value(Bar));
}

QRect TStatsChart::BarRect(int Bar) const {
    const QRectF plot = chart()->plotArea();
    if (BarCount() == 0) return {};
    const qreal width = plot.width() / BarCount();
    // The category axis places its bars at x = 0, 1, 2 and so on, so the bar's index serves as its
    // x.
    const QPointF top = chart()->mapToPosition(QPointF(Bar, FCounts.value(Bar)));
    // Takes the category's whole share of the width, not just the painted bar: a plot 700 wide
    // with 7 bars gives 100 each, and bar 2 starts 200 from the left. The top stays at least 1
    // above the bottom, so a count of 0 still has some height.
    const QRectF inScene(plot.left() + Bar * width, std::min(top.y(), plot.bottom() - 1), width,
                         plot.bottom() - std::min(top.y(), plot.bottom() - 1));
    // mapFromScene gives a polygon, hence the bounding rectangle.
    return mapFromScene(chart()->mapToScene(inScene)).boundingRect();
}

void TStatsChart::changeEvent(QEvent* Event) {
    QChartView::changeEvent(Event);
    // The chart's own texts do not follow the widget's font and palette by themselves.
    if (Event->type() == QEvent::FontChange || Event->type() == QEvent::PaletteChange) UseFont();
}

void TStatsChart::UseFont() {
    QFont title = font();
    title.setBold(true);
    chart()->setTitleFont(title);
    for (QAbstractAxis* axis : chart()->axes()) axis->setLabelsFont(font());
    // The counts over the bars, in the text's colour: the chart's theme would
    // write them in white, unseen over the background.
    FBars->setLabelFont(font());
    FBars->setLabelColor(palette().color(QPalette::WindowText));
}

// The header's C linkage keeps the exported name unmangled, so that it can be looked up by this
// very string.
TStatsChart* PelmoMakeStatsChart(const QString& Title, const QStringList& Categories,
                                 const QStringList& Spoken, QWidget* Parent) {
    return new TStatsChart(Title, Categories, Spoken, Parent);
}
