#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

// The bar under the result list where the user narrows it by words: a text
// box and a close button. Closing it (the button, or Esc in the box) clears
// the words, so a hidden bar never filters.
class TTicketFilterBar : public QWidget {
    Q_OBJECT

public:
    explicit TTicketFilterBar(QWidget* parent = nullptr);

    // Shows the bar with the focus in the box and its words selected, so
    // typing replaces them.
    void Open();
    void Close();

    QLineEdit* Edit_Filter = nullptr;
    QToolButton* Btn_FilterClose = nullptr;

signals:
    void Closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
