// Runs the program's window against the site root given as argument, searches
// for T25 and closes the window when a line arrives on standard input (the
// test sends it once the site has the request). The test checks how the
// process ends.
#include <QApplication>
#include <QLineEdit>
#include <QSocketNotifier>
#include <QTimer>

#include "DeadPort.h"
#include "app/PelmoApp.h"
#include "app/PelmoMain.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc < 2) return 2;
    // The ad list is asked of no real site.
    auto form = std::make_unique<TForm_Tickets>(nullptr, argv[1], DeadRoot() + "adlist.xml");
    TForm_Tickets* window = form.get();
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, window, [window, &input] {
        input.setEnabled(false);
        window->close();
    });
    QTimer::singleShot(0, window, [window] {
        window->Edit_Cc->setText(QStringLiteral("T25"));
        window->Btn_RefreshClick();
    });
    return RunMainWindow(std::move(form));
}
