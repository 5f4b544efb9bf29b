// The list's cell painting against Qt's own: the same pixels, cell for cell,
// for the kinds of rows the list shows.
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QProxyStyle>
#include <QStandardItemModel>
#include <QTreeView>
#include <QtTest>

#include "app/ListCellDelegate.h"

namespace {

// A list set up as the window's: whole rows selected, no tree, one height.
struct TListPair {
    QStandardItemModel Rows{0, 3};
    QTreeView Ours;
    QTreeView Qts;

    TListPair() {
        for (QTreeView* view : {&Ours, &Qts}) {
            view->setRootIsDecorated(false);
            view->setUniformRowHeights(true);
            view->setAllColumnsShowFocus(true);
            view->setSelectionBehavior(QAbstractItemView::SelectRows);
            view->setModel(&Rows);
            view->resize(420, 160);
        }
        Ours.setItemDelegate(new TListCellDelegate(&Ours));
    }
    void Add(const QStringList& cells) {
        QList<QStandardItem*> row;
        for (const QString& cell : cells) {
            row.append(new QStandardItem(cell));
            // Rows higher than a line, so that the text's place in them shows.
            row.last()->setSizeHint(QSize(40, 30));
        }
        Rows.appendRow(row);
    }
    void SetRow(int row, const QVariant& value, int role) {
        for (int column = 0; column < Rows.columnCount(); ++column)
            Rows.setData(Rows.index(row, column), value, role);
    }
};

// A style whose item views select the text of a cell, not all of it, where
// items are selected one by one.
class TTextOnlySelection : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* answer) const override {
        if (hint == SH_ItemView_ShowDecorationSelected) return 0;
        return QProxyStyle::styleHint(hint, option, widget, answer);
    }
};

}  // namespace

class TestListCellDelegate : public QObject {
    Q_OBJECT

private slots:
    void paintsAsQtDoes_data();
    void paintsAsQtDoes();
};

void TestListCellDelegate::paintsAsQtDoes_data() {
    QTest::addColumn<QStringList>("cells");
    QTest::addColumn<int>("role");  // a role set on the row, or -1
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<Qt::Alignment>("alignment");
    // The list selects whole rows; or single cells, in a style that then
    // highlights only a cell's text.
    QTest::addColumn<bool>("rows");

    const QStringList plain{QStringLiteral("转让12月29日T25次北京至上海硬卧下铺2张"),
                            QStringLiteral("T25"), QStringLiteral("2026-12-29")};
    QFont bold;
    bold.setBold(true);
    const QVariant none;
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    QTest::newRow("plain") << plain << -1 << none << false << left << true;
    QTest::newRow("new, in bold") << plain << int(Qt::FontRole) << QVariant(bold) << false << left
                                  << true;
    QTest::newRow("departed, in grey")
        << plain << int(Qt::ForegroundRole) << QVariant(QColor(Qt::gray)) << false << left << true;
    QTest::newRow("selected") << plain << -1 << none << true << left << true;
    QTest::newRow("selected and bold")
        << plain << int(Qt::FontRole) << QVariant(bold) << true << left << true;
    QTest::newRow("too long: elided")
        << QStringList{QStringLiteral("转让").repeated(40), QStringLiteral("Z13 Z13 Z13 Z13"),
                       QStringLiteral("2027-01-14 2027-01-14")}
        << -1 << none << false << left << true;
    QTest::newRow("empty cells") << QStringList{QString(), QStringLiteral("T25"), QString()} << -1
                                 << none << false << left << true;
    QTest::newRow("right-aligned")
        << plain << -1 << none << false << (Qt::AlignRight | Qt::AlignVCenter) << true;
    QTest::newRow("top-aligned") << plain << -1 << none << false << (Qt::AlignLeft | Qt::AlignTop)
                                 << true;
    QTest::newRow("cells selected one by one: Qt's own")
        << plain << -1 << none << true << (Qt::AlignRight | Qt::AlignVCenter) << false;
    QTest::newRow("two lines: Qt's own")
        << QStringList{QStringLiteral("北京\n上海"), QStringLiteral("T25"), QString()} << -1 << none
        << false << left << true;
}

void TestListCellDelegate::paintsAsQtDoes() {
    QFETCH(QStringList, cells);
    QFETCH(int, role);
    QFETCH(QVariant, value);
    QFETCH(bool, selected);
    QFETCH(Qt::Alignment, alignment);
    QFETCH(bool, rows);

    TTextOnlySelection textOnly;  // outlives the lists that use it
    TListPair list;
    list.Add(cells);
    list.Add({QStringLiteral("转让1月14日Z13次上海至北京软卧上铺1张"), QStringLiteral("Z13"),
              QStringLiteral("2027-01-14")});
    if (role >= 0) list.SetRow(0, value, role);
    list.SetRow(0, QVariant::fromValue(alignment), Qt::TextAlignmentRole);
    for (QTreeView* view : {&list.Ours, &list.Qts}) {
        if (!rows) {
            view->setSelectionBehavior(QAbstractItemView::SelectItems);
            view->setStyle(&textOnly);
        }
        view->setCurrentIndex(list.Rows.index(1, 0));  // the current row: highlighted
        if (selected)
            view->selectionModel()->select(
                list.Rows.index(0, 0),
                rows ? QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows
                     : QItemSelectionModel::ClearAndSelect);
    }
    const QImage ours = list.Ours.grab().toImage();
    const QImage qts = list.Qts.grab().toImage();
    QCOMPARE(ours.size(), qts.size());
    QVERIFY2(ours == qts, "the cells differ from Qt's own painting");
}

QTEST_MAIN(TestListCellDelegate)
#include "tst_list_cell_delegate.moc"
