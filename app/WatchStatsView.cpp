#include "app/WatchStatsView.h"

#include <QBuffer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#ifndef PELMO_WITHOUT_CHARTS
#include "app/StatsChart.h"
#include "app/StatsCharts.h"
#endif

namespace {

template <typename TCounts>
QList<int> ListOf(const TCounts& Counts) {
    return QList<int>(Counts.begin(), Counts.end());
}

}  // namespace

TWatchStatsView::TWatchStatsView(const QString& Text, TAskSaveFileName AskSaveFileName,
                                 QWidget* Parent)
    : QWidget(Parent), FText(Text), FAskSaveFileName(std::move(AskSaveFileName)) {
    setObjectName(QStringLiteral("View_Stats"));
    setAccessibleName(QStringLiteral("规律"));
    Label_Sentence = new QLabel(QStringLiteral("正在统计..."), this);
    Label_Sentence->setObjectName(QStringLiteral("Label_Sentence"));
    Label_Sentence->setTextFormat(Qt::PlainText);
    Label_Sentence->setWordWrap(true);
    Label_Sentence->setAccessibleName(QStringLiteral("规律摘要"));
    Label_Sentence->setTextInteractionFlags(Qt::TextSelectableByMouse);

    Btn_SavePicture = new QPushButton(QStringLiteral("保存图片..."), this);
    Btn_SavePicture->setObjectName(QStringLiteral("Btn_SavePicture"));
    Btn_SavePicture->setAccessibleName(QStringLiteral("保存图片"));
    Btn_SavePicture->setAccessibleDescription(QStringLiteral("把这些图表存为PNG图片"));
    Btn_SavePicture->setEnabled(false);  // until there is a picture
    connect(Btn_SavePicture, &QPushButton::clicked, this, &TWatchStatsView::Btn_SavePictureClick);

    Label_Saved = new QLabel(this);
    Label_Saved->setObjectName(QStringLiteral("Label_Saved"));
    Label_Saved->setTextFormat(Qt::PlainText);
    Label_Saved->setAccessibleName(QStringLiteral("图片保存结果"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Label_Saved, 1);
    buttons->addWidget(Btn_SavePicture);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label_Sentence);
    layout->addStretch(1);
    layout->addLayout(buttons);
}

void TWatchStatsView::ShowNothing(const QString& Why) {
    Label_Sentence->setText(Why);
    if (FCharts != nullptr) FCharts->hide();
    Btn_SavePicture->setEnabled(false);
}

void TWatchStatsView::ShowStats(const TWatchStats& Stats) {
    if (Stats.Offers < TWatchStats::FewestOffers) {
        ShowNothing(QStringLiteral("近%1天只记录到%2条新车票，还太少，看不出规律。"
                                   "关注久一些再来看。")
                        .arg(Stats.Days)
                        .arg(Stats.Offers));
        emit Shown();
        return;
    }
    FStats = Stats;
    const QString sentence = WatchStatsSentence(Stats);
    Label_Sentence->setText(sentence);
    setAccessibleDescription(sentence);
    if (FCharts == nullptr) {
        FCharts = new QWidget(this);
        auto* grid = new QGridLayout(FCharts);
        grid->setContentsMargins(0, 0, 0, 0);
        auto* layout = static_cast<QVBoxLayout*>(this->layout());
        // In place of the stretch under the sentence.
        delete layout->takeAt(1);
        layout->insertWidget(1, FCharts, 1);
    }
    // Shown once all are made: laid out and painted once, not once a chart.
    FCharts->hide();
    ShowNextChart();
}

void TWatchStatsView::ShowNextChart() {
#ifdef PELMO_WITHOUT_CHARTS
    // A build without Qt Charts (the Windows one): the sentence and no pictures.
    ShowNothing(QStringLiteral("无法载入图表: 这一版本不含图表"));
    emit Shown();
}
#else
    if (!StatsCharts::Error().isEmpty()) {
        ShowNothing(QStringLiteral("无法载入图表: ") + StatsCharts::Error());
        emit Shown();
        return;
    }
    // Each chart costs the UI thread several milliseconds to make: one a turn
    // of the event loop keeps the window answering meanwhile.
    auto* grid = static_cast<QGridLayout*>(FCharts->layout());
    if (Chart_ByHour == nullptr) {
        QStringList hours, spoken;
        for (int hour = 0; hour < 24; ++hour) {
            hours << QString::number(hour);
            spoken << QStringLiteral("%1点").arg(hour);
        }
        Chart_ByHour = NewChart(QStringLiteral("Chart_ByHour"), QStringLiteral("每小时新增 (点)"),
                                hours, spoken, ListOf(FStats.NewByHour));
        grid->addWidget(Chart_ByHour, 0, 0, 1, 2);
    } else if (Chart_ByWeekday == nullptr) {
        const QStringList weekdays{QStringLiteral("周一"), QStringLiteral("周二"),
                                   QStringLiteral("周三"), QStringLiteral("周四"),
                                   QStringLiteral("周五"), QStringLiteral("周六"),
                                   QStringLiteral("周日")};
        Chart_ByWeekday =
            NewChart(QStringLiteral("Chart_ByWeekday"), QStringLiteral("每周各天新增"), weekdays,
                     {}, ListOf(FStats.NewByWeekday));
        grid->addWidget(Chart_ByWeekday, 1, 0);
    } else if (Chart_Listed == nullptr) {
        QStringList bins, spoken;
        for (const TListedBin& bin : ListedBins()) {
            bins << QString::fromUtf8(bin.Label);
            spoken << QString::fromUtf8(bin.Spoken);
        }
        Chart_Listed = NewChart(QStringLiteral("Chart_Listed"), QStringLiteral("在售多久后下架"),
                                bins, spoken, ListOf(CountListedBins(FStats.ListedMinutes)));
        grid->addWidget(Chart_Listed, 1, 1);
        // Its labels are the longer.
        grid->setColumnStretch(0, 2);
        grid->setColumnStretch(1, 3);
    } else {
        // Made before: shown again with these figures.
        Chart_ByHour->SetCounts(ListOf(FStats.NewByHour));
        Chart_ByWeekday->SetCounts(ListOf(FStats.NewByWeekday));
        Chart_Listed->SetCounts(ListOf(CountListedBins(FStats.ListedMinutes)));
    }
    if (Chart_Listed == nullptr) {
        QTimer::singleShot(0, this, &TWatchStatsView::ShowNextChart);
        return;
    }
    for (TStatsChart* chart : {Chart_ByHour, Chart_ByWeekday, Chart_Listed})
        chart->setAccessibleDescription(Label_Sentence->text());
    FCharts->show();
    Btn_SavePicture->setEnabled(true);
    emit Shown();
}

TStatsChart* TWatchStatsView::NewChart(const QString& Name, const QString& Title,
                                       const QStringList& Categories, const QStringList& Spoken,
                                       const QList<int>& Counts) {
    auto* chart = StatsCharts::Make(Title, Categories, Spoken, FCharts);
    if (chart == nullptr) return nullptr;
    chart->setObjectName(Name);
    chart->SetCounts(Counts);
    // Its height in lines of text, so it grows with the font.
    chart->setMinimumHeight(fontMetrics().height() * 13);
    return chart;
}
#endif

void TWatchStatsView::Btn_SavePictureClick() {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // The sentence and the charts, without the button.
    grab(QRect(0, 0, width(), FCharts->geometry().bottom() + 1)).save(&buffer, "PNG");
    const QString said =
        SaveWhole(this, FAskSaveFileName, QStringLiteral("规律-") + FText, QStringLiteral("png"),
                  png, QStringLiteral("图片已存到 %1"), QStringLiteral("图片保存失败: %1 (%2)"));
    if (!said.isEmpty()) Label_Saved->setText(said);
}
