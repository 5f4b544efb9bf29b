#pragma once

// What this test process itself uses, as Linux tells it: its threads, CPU
// time and resident memory, with the peak of the latter from a point on.
#include <QDir>
#include <QFile>
#include <ctime>

namespace ProcessUse {

inline int Threads() {
    return static_cast<int>(QDir(QStringLiteral("/proc/self/task"))
                                .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                                .size());
}

inline double CpuSeconds() {
    timespec used{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) / 1e9;
}

// A "VmRSS:"-style line of /proc/self/status, in kB; -1 when there is none.
inline long StatusKb(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(static_cast<qsizetype>(qstrlen(field)))
                .trimmed()
                .split(' ')
                .value(0)
                .toLong();
    return -1;
}

// How far resident memory rose above what it was when this was made.
class TPeakGrowth {
public:
    TPeakGrowth() {
        // Writing 5 sets the peak (VmHWM) back to what is resident now.
        QFile reset(QStringLiteral("/proc/self/clear_refs"));
        FValid = reset.open(QIODevice::WriteOnly) && reset.write("5") == 1;
        reset.close();
        FStartKb = StatusKb("VmRSS:");
    }
    bool Valid() const { return FValid && FStartKb > 0; }
    double Megabytes() const { return static_cast<double>(StatusKb("VmHWM:") - FStartKb) / 1024.0; }

private:
    bool FValid = false;
    long FStartKb = -1;
};

}  // namespace ProcessUse
