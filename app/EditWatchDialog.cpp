/*
 * Shows a watch's settings in a form and writes them back once they pass the checks. The
 * constructor copies words, train types, dates and pause from the watch into the widgets. accept()
 * reads the dates first and stops at the first problem, with the dialog still open; otherwise it
 * gathers all the settings in one TWatchEntry and applies that to the watch. Cancelling changes
 * nothing. The dialog keeps a bare pointer, so the watch must still exist when accept() runs.
 */
#include "app/EditWatchDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "watch/TicketSearch.h"
#include "watch/WatchEntries.h"
#include "watch/WatchNarrowing.h"

namespace {

// types is a bit mask and type the bit this box stands for; the box starts checked when that bit
// is set. accept() builds the mask again from the boxes, so a type added here needs its line there
// too.
QCheckBox* typeBox(const QString& text, const char* name, int type, int types, QWidget* parent) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setAccessibleName(text);
    box->setChecked(types & type);
    return box;
}

// A null day leaves the field empty, which accept() reads back as a null date, so an open end
// survives an edit unchanged. Any other day is written in ISO form, such as 2026-12-08.
QLineEdit* dateEdit(const QString& name, const char* objectName, QDate day, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(objectName));
    edit->setAccessibleName(QStringLiteral("发车日期") + name);
    edit->setAccessibleDescription(QStringLiteral("如 2026-12-08, 留空为不限"));
    edit->setPlaceholderText(QStringLiteral("不限"));
    edit->setToolTip(QStringLiteral("如 2026-12-08 或 2026/12/08, 留空为不限"));
    if (!day.isNull()) edit->setText(day.toString(Qt::ISODate));
    return edit;
}

}  // namespace

// Watch is read at once to fill the fields, so it must not be null.
TEditWatchDialog::TEditWatchDialog(TTicketSearch* Watch, QWidget* parent)
    : QDialog(parent), FWatch(Watch) {
    setObjectName(QStringLiteral("Dlg_EditWatch"));
    setWindowTitle(QStringLiteral("编辑关注"));
    setAccessibleName(QStringLiteral("编辑关注: ") + Watch->Text());
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);

    Edit_Words = new QLineEdit(Watch->FilterText(), this);
    Edit_Words->setObjectName(QStringLiteral("Edit_Words"));
    Edit_Words->setAccessibleName(QStringLiteral("筛选词"));
    Edit_Words->setAccessibleDescription(
        QStringLiteral("每个词都须出现; 以减号开头的词排除含有它的信息"));
    Edit_Words->setPlaceholderText(QStringLiteral("如 硬卧 -无座"));
    form->addRow(QStringLiteral("筛选词(&W):"), Edit_Words);

    auto* types = new QGroupBox(QStringLiteral("车次类型"), this);
    types->setObjectName(QStringLiteral("Group_Types"));
    types->setAccessibleName(QStringLiteral("车次类型"));
    auto* typesRow = new QHBoxLayout(types);
    const int shown = Watch->TrainTypes();
    Chk_HighSpeed = typeBox(QStringLiteral("高铁/城际 (G/C)"), "Chk_HighSpeed",
                            TrainType::HighSpeed, shown, types);
    Chk_Bullet = typeBox(QStringLiteral("动车 (D)"), "Chk_Bullet", TrainType::Bullet, shown, types);
    Chk_Regular =
        typeBox(QStringLiteral("普速 (Z/T/K)"), "Chk_Regular", TrainType::Regular, shown, types);
    Chk_Other = typeBox(QStringLiteral("其他"), "Chk_Other", TrainType::Other, shown, types);
    for (QCheckBox* box : {Chk_HighSpeed, Chk_Bullet, Chk_Regular, Chk_Other})
        typesRow->addWidget(box);
    layout->addWidget(types);

    auto* dates = new QGroupBox(QStringLiteral("发车日期"), this);
    dates->setObjectName(QStringLiteral("Group_Dates"));
    dates->setAccessibleName(QStringLiteral("发车日期"));
    auto* datesRow = new QHBoxLayout(dates);
    const TDateWindow window = Watch->DateWindow();
    Edit_From = dateEdit(QStringLiteral("从"), "Edit_From", window.From, dates);
    Edit_To = dateEdit(QStringLiteral("到"), "Edit_To", window.To, dates);
    // The letter after & is a shortcut that moves the focus to the label's buddy, here the date
    // field beside it.
    auto* fromLabel = new QLabel(QStringLiteral("从(&F)"), dates);
    fromLabel->setBuddy(Edit_From);
    auto* toLabel = new QLabel(QStringLiteral("到(&T)"), dates);
    toLabel->setBuddy(Edit_To);
    datesRow->addWidget(fromLabel);
    datesRow->addWidget(Edit_From);
    datesRow->addWidget(toLabel);
    datesRow->addWidget(Edit_To);
    layout->addWidget(dates);

    Chk_Paused = new QCheckBox(QStringLiteral("暂停此关注(&P)"), this);
    Chk_Paused->setObjectName(QStringLiteral("Chk_Paused"));
    Chk_Paused->setAccessibleName(QStringLiteral("暂停此关注"));
    Chk_Paused->setChecked(Watch->IsPaused());
    layout->addWidget(Chk_Paused);

    // Takes no room in the layout until accept() has a problem to report.
    Label_Problem = new QLabel(this);
    Label_Problem->setObjectName(QStringLiteral("Label_Problem"));
    Label_Problem->setAccessibleName(QStringLiteral("问题"));
    Label_Problem->hide();
    layout->addWidget(Label_Problem);

    Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    Buttons->setObjectName(QStringLiteral("Buttons"));
    // In the program's language, as the other dialogs say them.
    for (const auto& [button, text] :
         {std::pair{QDialogButtonBox::Ok, QStringLiteral("确定")},
          std::pair{QDialogButtonBox::Cancel, QStringLiteral("取消")}}) {
        Buttons->button(button)->setText(text);
        Buttons->button(button)->setAccessibleName(text);
    }
    layout->addWidget(Buttons);
    // Leads to the override below, so the dates are checked before the dialog can close.
    connect(Buttons, &QDialogButtonBox::accepted, this, &TEditWatchDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &TEditWatchDialog::reject);
}

// Nothing is written to the watch until both dates have passed, so refused input leaves it as it
// was.
void TEditWatchDialog::accept() {
    // A date that cannot be read, or a window that ends before it begins,
    // keeps the dialog open and says so.
    std::optional<QDate> ends[2];
    QLineEdit* edits[2] = {Edit_From, Edit_To};
    for (int i = 0; i < 2; ++i) {
        const QString text = edits[i]->text().trimmed();
        if (text.isEmpty()) {
            ends[i] = QDate();
            continue;
        }
        // An empty optional means the text is no date. That differs from the null QDate set above
        // for an empty field, which is a valid answer: no limit on that side.
        ends[i] = ReadDepartureDate(text);
        if (!ends[i]) {
            Label_Problem->setText(
                QStringLiteral("日期\"%1\"无法识别, 请写成 2026-12-08").arg(text));
            Label_Problem->show();
            edits[i]->setFocus();
            return;
        }
    }
    // Both optionals are filled by now, so they can be dereferenced. The order matters only when
    // both ends are set, and equal dates pass as a window of one day: 2026-12-08 to 2026-12-08 is
    // accepted, 2026-12-09 to 2026-12-08 is not.
    if (!ends[0]->isNull() && !ends[1]->isNull() && *ends[0] > *ends[1]) {
        Label_Problem->setText(QStringLiteral("\"从\"的日期在\"到\"之后"));
        Label_Problem->show();
        Edit_From->setFocus();
        return;
    }
    TWatchEntry entry;
    entry.Filter = Edit_Words->text();
    // Each checked box adds its bit; with no box checked the mask is 0 and is handed on as such.
    entry.Types = (Chk_HighSpeed->isChecked() ? TrainType::HighSpeed : 0) |
                  (Chk_Bullet->isChecked() ? TrainType::Bullet : 0) |
                  (Chk_Regular->isChecked() ? TrainType::Regular : 0) |
                  (Chk_Other->isChecked() ? TrainType::Other : 0);
    entry.Dates = {*ends[0], *ends[1]};
    entry.Paused = Chk_Paused->isChecked();
    entry.ApplyTo(*FWatch);
    // Closes the dialog with the accepted result, so it comes after the watch has its new
    // settings.
    QDialog::accept();
}
