// What the benches read of their own memory: fields of /proc/self/status.
#pragma once

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

// A field of /proc/self/status in kilobytes (VmRSS, VmHWM); -1 when it cannot be read.
inline long StatusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t length = std::strlen(field);
    while (std::getline(status, line)) {
        if (line.compare(0, length, field) == 0 && line.size() > length && line[length] == ':') {
            return std::atol(line.c_str() + length + 1);
        }
    }
    return -1;
}

// The peak resident size so far in megabytes; -1 when it cannot be read.
inline double PeakMb() {
    const long kb = StatusKb("VmHWM");
    return kb < 0 ? -1.0 : static_cast<double>(kb) / 1024.0;
}
