#pragma once

// Polish literals of the tests, written in UTF-8 source.

#include <QString>

/// A UTF-8 literal as a QString.
inline QString q(const char* s) { return QString::fromUtf8(s); }
