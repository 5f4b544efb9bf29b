#pragma once

// Reading the generated inputs, the clock and the process's memory, which
// every benchmark program shares.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

inline std::string ReadBenchFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        std::exit(2);
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Seconds on the system-wide monotonic clock, comparable across processes.
inline double MonotonicSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The resident set, the part of it of one kind or its peak, in kB: "VmRSS:"
// all of it, "RssAnon:" the heap, "RssFile:" mapped files such as fonts,
// "VmHWM:" the most it has been. -1 when /proc/self/status has no such line.
inline long StatusKb(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == field) {
            long kb = 0;
            status >> kb;
            return kb;
        }
    }
    return -1;
}
