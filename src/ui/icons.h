#pragma once
// TEMPORARY STUB
#include <QIcon>
namespace tabulo::ui {
inline QIcon commandIcon(const QString&) { return {}; }
inline QIcon appIcon() { return {}; }
}
