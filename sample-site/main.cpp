// The sample listing site on its own: serves until interrupted.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <winsock2.h>
#endif

#include "sample-site/SampleSite.h"

namespace {
// The site keeps nothing to flush or save, so an interrupt simply ends it.
void stopOnSignal(int) {
    // _Exit() may be called from a signal handler and runs no destructors or exit handlers, so the
    // server's threads and locks cannot hold the process up here.
    std::_Exit(0);
}
}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Sample ticket-listing site"));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("port"),
                      QStringLiteral("Port to listen on (0: any free port)."),
                      QStringLiteral("port"), QStringLiteral("8808")});
    parser.addOption({QStringLiteral("host"), QStringLiteral("Address to listen on."),
                      QStringLiteral("host"), QStringLiteral("127.0.0.1")});
    parser.addOption(
        {QStringLiteral("fault-next-search"),
         QStringLiteral(
             "Fault path put in front of the first search only, e.g. hold/ or slow/3000/."),
         QStringLiteral("prefix")});
    parser.addOption(
        {QStringLiteral("new-every"),
         QStringLiteral("Add one made-up offer, listed first, every this many seconds."),
         QStringLiteral("seconds")});
    parser.process(app);

    TSampleSite site;
    // Set before Start(), so that the first search to arrive already finds the prefix.
    site.SetFaultPrefix(parser.value(QStringLiteral("fault-next-search")).toStdString());
    site.OnRequest = [](const TSampleSite::TRequestSeen& request) {
        std::printf("%s %s\n", request.Method.c_str(), request.Target.c_str());
        // Output to a pipe or file is block-buffered, and stopOnSignal() flushes nothing, so each
        // line is pushed out as it is written.
        std::fflush(stdout);
    };
    // toInt() gives 0 for text that is no number, so "--port abc" asks for any free port just as
    // "--port 0" does; the address printed once the site serves names the real one.
    const int port = site.Start(parser.value(QStringLiteral("host")).toStdString(),
                                parser.value(QStringLiteral("port")).toInt());
    if (port < 0) {
#ifdef _WIN32
        // Windows' sockets say why through their own error, not errno.
        const int reason = WSAGetLastError();
        const std::string why = std::system_category().message(reason);
        // WSAEACCES counts as well, since Windows gives it when another socket has bound the port
        // for exclusive use.
        const bool held = reason == WSAEADDRINUSE || reason == WSAEACCES;
#else
        // Copied at once, because the calls that follow may change errno.
        const int reason = errno;
        const std::string why = std::strerror(reason);
        const bool held = reason == EADDRINUSE;
#endif
        std::fprintf(stderr, "sample-site: cannot listen on %s:%s: %s%s\n",
                     qPrintable(parser.value(QStringLiteral("host"))),
                     qPrintable(parser.value(QStringLiteral("port"))), why.c_str(),
                     held ? " (another server holds the port)" : "");
        return 1;
    }
    std::signal(SIGINT, stopOnSignal);
    std::signal(SIGTERM, stopOnSignal);
    // Without --new-every the value is empty, which toInt() turns into 0.
    site.AddListingEvery(parser.value(QStringLiteral("new-every")).toInt());
    std::printf("sample-site: serving %s\n", site.Root().c_str());
    std::fflush(stdout);
    // No Qt event loop runs in this program: requests are served on the site's own threads while
    // the main thread blocks here.
    site.Wait();
    return 0;
}
