#pragma once

class QWidget;

namespace tabulo::ui {

/// Catches SIGTERM (a desktop session logging out), SIGINT and SIGHUP (on Windows, Ctrl+C and the
/// closing of the console the program was started from) from now on; they wait
/// until closeOnSignals() names the window they close. Call first thing in main().
void catchCloseSignals();
/// A caught signal closes window as its close box does (the settings written); a second one,
/// when the window did not close, removes the temporary files of writes under way and ends the
/// program as the signal would.
void closeOnSignals(QWidget& window);

} // namespace tabulo::ui
