#pragma once

#include <QtGlobal>
#include <gtest/gtest.h>

// The first line of a test whose faults are made with POSIX calls (fork, rlimits, FIFOs, signals):
// elsewhere the test is reported as skipped, with why. Its body stands in #ifdef Q_OS_UNIX.
#ifdef Q_OS_UNIX
#define POSIX_ONLY(why) static_cast<void>(why)
#else
#define POSIX_ONLY(why) GTEST_SKIP() << "POSIX only: " << (why)
#endif
