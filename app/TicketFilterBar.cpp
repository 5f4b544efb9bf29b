/*
 * Builds the filter bar, hidden at first, and handles its opening and closing. It does no
 * filtering itself: the words stay in Edit_Filter, which is public, and Closed tells when the bar
 * has gone. The close button and Esc both end in Close.
 */
#include "app/TicketFilterBar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

TTicketFilterBar::TTicketFilterBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Panel_Filter"));
    setAccessibleName(QStringLiteral("筛选栏"));
    setAccessibleDescription(QStringLiteral("按词语筛选列表中的转让信息"));

    Edit_Filter = new QLineEdit(this);
    Edit_Filter->setObjectName(QStringLiteral("Edit_Filter"));
    Edit_Filter->setPlaceholderText(QStringLiteral("筛选: 如 硬卧 12-08"));
    Edit_Filter->setAccessibleName(QStringLiteral("筛选"));
    Edit_Filter->setAccessibleDescription(
        QStringLiteral("只显示含有每个词的转让信息,词之间用空格分开,按Esc关闭筛选"));
    Edit_Filter->setToolTip(QStringLiteral("输入词语筛选列表,比如 硬卧 12-08,词之间用空格分开"));
    // Key presses in the box pass through eventFilter first, which is how Esc is caught without a
    // subclass of QLineEdit.
    Edit_Filter->installEventFilter(this);

    Btn_FilterClose = new QToolButton(this);
    Btn_FilterClose->setObjectName(QStringLiteral("Btn_FilterClose"));
    Btn_FilterClose->setText(QStringLiteral("×"));
    Btn_FilterClose->setAutoRaise(true);
    Btn_FilterClose->setAccessibleName(QStringLiteral("关闭筛选"));
    Btn_FilterClose->setAccessibleDescription(QStringLiteral("清除筛选词并隐藏筛选栏"));
    Btn_FilterClose->setToolTip(QStringLiteral("关闭筛选(Esc)"));
    connect(Btn_FilterClose, &QToolButton::clicked, this, &TTicketFilterBar::Close);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 0);  // apart from the list above
    layout->setSpacing(4);
    layout->addWidget(Edit_Filter, 1);
    layout->addWidget(Btn_FilterClose);
    hide();
}

void TTicketFilterBar::Open() {
    show();
    Edit_Filter->setFocus(Qt::ShortcutFocusReason);
    Edit_Filter->selectAll();
}

void TTicketFilterBar::Close() {
    // If there were words, the box signals its text change here, before Closed is emitted.
    Edit_Filter->clear();
    hide();
    emit Closed();
}

bool TTicketFilterBar::eventFilter(QObject* watched, QEvent* event) {
    // The type is tested before the cast, as only key events may be read as QKeyEvent.
    if (watched == Edit_Filter && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        Close();
        // Esc ends here and goes on neither to the box nor to the widgets around it.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
