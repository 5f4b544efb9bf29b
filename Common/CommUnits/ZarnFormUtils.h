#pragma once

#include <QMainWindow>

// Base of the maker's forms. A form built on it shows in the system's menu
// font rather than the font its stored design names.
class TZarnForm : public QMainWindow {
    Q_OBJECT

public:
    explicit TZarnForm(QWidget* parent = nullptr);

protected:
    // A derived form calls this right after loading its stored design, before
    // its own creation steps. The font is taken once; later changes of the
    // system font are not followed. (Qt fonts carry no character set, so the
    // GB2312 setting of the Windows form has nothing to act on here.)
    void ApplySystemMenuFont();
};
