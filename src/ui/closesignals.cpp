/*
 * Hooks termination signals to closing a window, with removal of live temporary files as the
 * cleanup.
 */
#include "closesignals.h"

#include "core/filewrite.h"
#include "core/platform.h"

#include <QWidget>

namespace tabulo::ui {

void catchCloseSignals() { platform::catchCloseRequests(removeLiveTempFiles); }

void closeOnSignals(QWidget& window)
{
    platform::closeOnInterrupt(&window, [&window] { window.close(); });
}

} // namespace tabulo::ui
