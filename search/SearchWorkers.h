#pragma once

#include <QDeadlineTimer>
#include <functional>

// The process's search threads. While the window is open nobody waits for
// them; on the way out, main waits for the ones the closing window has
// stopped. UI thread only.
namespace SearchWorkers {

// Starts proc on a thread of its own; false if no thread could be started.
bool Start(std::function<void()> proc);

// Waits for every started thread to end; false if some still run at the deadline.
bool WaitForAll(QDeadlineTimer deadline);

}  // namespace SearchWorkers
