#pragma once

#include "core/settings.h"
#include "core/workspace.h"

#include <QString>

namespace tabulo {

/// The start sequence of the main window: the mapping tables get their defaults and their flags
/// are cleared, core's startWorkspace reads and restores the settings file, and then each mapping
/// table whose named text in the settings is not empty is loaded from it.
/// Returns false when the settings file exists but cannot be read. A mapping table refused
/// keeps its defaults; the reason goes to problems.
bool loadSession(Workspace& ws, SettingsFile& settings, const CommandLine& cl, const QString& settingsPath,
                 bool activate = true, QStringList* problems = nullptr);

/// The close sequence: each mapping table whose modified flag is set is written to its named
/// text and the flag cleared, then core's closeWorkspace collects the rest (not yet to disk).
void storeSession(Workspace& ws, SettingsFile& settings);

} // namespace tabulo
