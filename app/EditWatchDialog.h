#pragma once

#include <QDialog>

class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class TTicketSearch;

// "编辑关注": one watch's own settings, its words (a word after '-' leaves
// rows out), the train types, the departure dates (either end may stay
// empty) and its pause. Accepting gives them to the watch; the watch service
// remembers them from there.
class TEditWatchDialog : public QDialog {
    Q_OBJECT

public:
    TEditWatchDialog(TTicketSearch* Watch, QWidget* parent = nullptr);

    QLineEdit* Edit_Words = nullptr;
    QCheckBox* Chk_HighSpeed = nullptr;
    QCheckBox* Chk_Bullet = nullptr;
    QCheckBox* Chk_Regular = nullptr;
    QCheckBox* Chk_Other = nullptr;
    QLineEdit* Edit_From = nullptr;
    QLineEdit* Edit_To = nullptr;
    QCheckBox* Chk_Paused = nullptr;
    QLabel* Label_Problem = nullptr;
    QDialogButtonBox* Buttons = nullptr;

    void accept() override;

private:
    TTicketSearch* const FWatch;
};
