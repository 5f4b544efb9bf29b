// Opens each address given as argument (UTF-8) through OpenInBrowser, in
// order, then waits until every program those launches started has ended, so
// that once this process has exited, all they did is done. One process per
// desktop: GIO reads the XDG folders only once.
#include <sys/prctl.h>
#include <sys/wait.h>

#include <QString>
#include <cerrno>

#include "app/OpenInBrowser.h"
#include "platform/Cp936.h"

int main(int argc, char* argv[]) {
    // Launched programs are double-forked; as a subreaper this process gets
    // them back as its children instead of init, and can wait for them.
    if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) return 2;
    for (int i = 1; i < argc; ++i) OpenInBrowser(Cp936::FromUnicode(QString::fromUtf8(argv[i])));
    while (waitpid(-1, nullptr, 0) > 0 || errno == EINTR) {
    }
    return errno == ECHILD ? 0 : 3;
}
