/*
 * Keeps a list of running search threads that is swept of finished ones at each start and after a
 * complete wait; the list has no lock, so it relies on being used from one thread.
 */
#include "search/SearchWorkers.h"

#include <QThread>
#include <algorithm>
#include <vector>

namespace {

std::vector<QThread*>& threads() {
    static std::vector<QThread*> running;
    return running;
}

// Frees the thread objects of searches that have already ended.
void reapFinished() {
    auto& all = threads();
    const auto done =
        std::stable_partition(all.begin(), all.end(), [](QThread* t) { return !t->isFinished(); });
    for (auto it = done; it != all.end(); ++it) {
        (*it)->wait();
        delete *it;
    }
    all.erase(done, all.end());
}

}  // namespace

namespace SearchWorkers {

bool Start(std::function<void()> proc) {
    reapFinished();
    QThread* thread = QThread::create(std::move(proc));
    thread->setObjectName(QStringLiteral("search"));
    thread->start();
    // A short proc may already have finished here, so only a thread neither running nor finished
    // failed to start.
    if (!thread->isRunning() && !thread->isFinished()) {
        delete thread;
        return false;
    }
    threads().push_back(thread);
    return true;
}

bool WaitForAll(QDeadlineTimer deadline) {
    // The deadline is one point in time shared by the whole loop, not an allowance per thread.
    for (QThread* thread : threads())
        if (!thread->wait(deadline)) return false;
    reapFinished();
    return true;
}

}  // namespace SearchWorkers
