#pragma once

#include <QUrl>
#include <functional>

#include "platform/HttpTypes.h"

class THttpCancel;

// The program's one network client, on a thread of its own for the
// program's life: every fetch goes through it, so that the connections to a
// site are kept alive between requests and reused, as a browser's are. The
// thread starts with the first fetch and is stopped and joined as the
// application object goes (or by Stop, earlier); fetches still running then
// end as cancelled, and their replies go before the client does.
namespace NetworkThread {

using TDone = std::function<void(THttpGetResult Result)>;

// Runs one fetch under the options' policy (see THttpExchange). Done is
// called once, on the network thread, or at once on the caller's thread when
// the network thread has stopped. Cancel, when given, can end the fetch from
// any thread, and must outlive the call of Done.
void Fetch(const QUrl& Url, const THttpGetOptions& Options, THttpCancel* Cancel, TDone Done);

// Ends every fetch still running as cancelled, then the thread; fetches asked
// for later end at once, cancelled. Not on the network thread.
void Stop();

}  // namespace NetworkThread
