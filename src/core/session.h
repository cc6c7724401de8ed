#pragma once

#include "settings.h"
#include "workspace.h"

#include <QSize>
#include <QString>

namespace tabulo {

/// The program's folder: where the settings file, "ustawienia.xml" and the schema live.
[[nodiscard]] QString programDir();

/// The start sequence over the settings file at settingsPath: reads it, restores the persisted
/// values, sets the configuration name and completes the output file name. With activate, the
/// restore of the window's first activation follows (so a stored empty output name stays empty).
/// Returns false when the file exists but cannot be read (then the defaults stand).
bool startWorkspace(Workspace& ws, SettingsFile& settings, const CommandLine& cl, const QString& settingsPath,
                    bool activate = true, QSize desktop = {});

/// Collects the workspace into the settings (not yet to disk; SettingsFile::save does that).
void closeWorkspace(const Workspace& ws, SettingsFile& settings, QSize desktop = {});

} // namespace tabulo
