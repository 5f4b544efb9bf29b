#pragma once

#include "HttpGet.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class TForm_Tickets;

// How search workers reach their window. An effect runs on the UI thread, in
// the order the worker asks for it, and the worker waits until it has run.
// Once the window closes, effects are dropped, waiting workers are released
// and the running fetch is aborted, so no worker ever touches a freed window.
// The channel is shared by the window and its workers and lives as long as
// the last of them.
class TSearchChannel : public std::enable_shared_from_this<TSearchChannel> {
public:
    explicit TSearchChannel(TForm_Tickets* form);

    // Runs effect on the window on the UI thread; false, without running it,
    // once the window has closed. Called from the UI thread it runs at once.
    bool RunOnUi(const std::function<void(TForm_Tickets&)>& effect);

    // UI thread, when the window is being destroyed.
    void Close();
    bool IsClosed() const;

    // Serialises the searches of one window: a worker holds it for its whole run.
    std::mutex SearchLock;
    // Lets Close() abort the fetch of the worker that holds SearchLock.
    THttpCancel Fetch;

private:
    TForm_Tickets* const FForm;  // only dereferenced on the UI thread while open
    mutable std::mutex FMutex;
    std::condition_variable FChanged;
    bool FClosed = false;
};
