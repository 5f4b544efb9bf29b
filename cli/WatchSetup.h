#pragma once

#include <QDate>
#include <QString>
#include <cstdio>
#include <optional>

class TPelmoConfig;

// Setting the remembered watches up from the command line, for a machine
// without a screen: what one start is asked to do to them.
struct TWatchSetup {
    enum class TAction { None, List, Add, Edit, Pause, Resume, Remove };
    TAction Action = TAction::None;
    QString Text;  // the watch's text; none for List
    // What Add or Edit sets; what is not given stays (Add: as a new watch has it).
    std::optional<QString> Words;
    std::optional<int> Types;
    std::optional<QDate> From;  // a null date opens that end
    std::optional<QDate> To;
};

// Does it to the remembered watches of Config: List prints one line per
// watch to out (text, words, types, from, to, state; tab-separated), the
// others change the file. 0 when done; 2, with the reason on err and the
// file as it was, for a text that is not remembered (or, to add, is), a
// full list, or a window of dates that ends before it begins; 1 when the
// file cannot be written. A headless watch that runs takes the changes on
// SIGHUP, the window at its next start.
int RunWatchSetup(const TWatchSetup& Setup, TPelmoConfig& Config, std::FILE* out, std::FILE* err);
