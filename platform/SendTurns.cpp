/*
 * Keeps one turn per server and per thread: the first owner to Take sends at once, later ones
 * queue in order, and each Leave by the sender starts the next. An entry is dropped from the map
 * once nobody sends or waits.
 */
#include "platform/SendTurns.h"

#include <algorithm>
#include <deque>
#include <map>
#include <utility>

namespace {

struct TTurns {
    const QObject* Sending = nullptr;
    std::deque<std::pair<const QObject*, std::function<void()>>> Waiting;
};

thread_local std::map<QString, TTurns> turnsByServer;

}  // namespace

namespace SendTurns {

void Take(const QString& Server, const QObject* Owner, std::function<void()> Send) {
    TTurns& turns = turnsByServer[Server];
    if (turns.Sending && turns.Sending != Owner) {
        turns.Waiting.emplace_back(Owner, std::move(Send));
        return;
    }
    // Marked before Send runs, so that a Take by another owner from inside Send queues.
    turns.Sending = Owner;
    Send();
}

void Leave(const QString& Server, const QObject* Owner) {
    const auto found = turnsByServer.find(Server);
    if (found == turnsByServer.end()) return;
    TTurns& turns = found->second;
    if (turns.Sending != Owner) {
        std::erase_if(turns.Waiting, [&](const auto& waiting) { return waiting.first == Owner; });
        return;
    }
    turns.Sending = nullptr;
    if (turns.Waiting.empty()) {
        turnsByServer.erase(found);
        return;
    }
    auto [next, send] = std::move(turns.Waiting.front());
    turns.Waiting.pop_front();
    turns.Sending = next;
    // Comes last: send may call back into Leave, which can erase this entry.
    send();
}

}  // namespace SendTurns
