#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tabulo::bench {

/// Peak resident set size of this process in MiB (VmHWM), or -1.
inline double peakMemoryMiB()
{
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return -1;
    char line[256];
    double kib = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "VmHWM:", 6) == 0)
            kib = std::atof(line + 6);
    std::fclose(f);
    return kib / 1024.0;
}

/// Present resident set size in MiB (VmRSS), or -1.
inline double residentMemoryMiB()
{
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return -1;
    char line[256];
    double kib = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "VmRSS:", 6) == 0)
            kib = std::atof(line + 6);
    std::fclose(f);
    return kib / 1024.0;
}

} // namespace tabulo::bench
