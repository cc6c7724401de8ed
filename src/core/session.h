#pragma once

#include "platform.h"
#include "settings.h"
#include "workspace.h"

#include <QSize>
#include <QString>
#include <QStringList>

namespace tabulo {

/// The program's folder: where its executable lies.
[[nodiscard]] QString programDir();

/// The folders a program keeps its files in.
using ProgramFolders = platform::InstallFolders;

/// True when binDir is where an installed program lies: on Linux the bin/ of an installed layout
/// (share/applications/tabulo.desktop beside it, as the package and `cmake --install` put it); on
/// Windows a folder with the installer's marker file.
[[nodiscard]] bool isInstalledLayout(const QString& binDir);

/// The folders of a program whose executable lies in binDir: the user's configuration and data
/// folders (~/.config/tabulo, ~/.local/share/tabulo; %APPDATA%\Tabulo, %LOCALAPPDATA%\Tabulo) when
/// installed, else binDir itself for both.
[[nodiscard]] ProgramFolders foldersFor(const QString& binDir);

/// This program's folders; an installed program's are created on the first call.
[[nodiscard]] const ProgramFolders& programFolders();

/// Where this program keeps its settings files.
[[nodiscard]] QString configDir();

/// Where this program keeps its schema folder and download cache.
[[nodiscard]] QString dataDir();

/// The system's configuration folders for this program (/etc/xdg/tabulo or those of XDG_CONFIG_DIRS;
/// %PROGRAMDATA%\Tabulo),
/// where an administrator ships default settings.
[[nodiscard]] QStringList systemConfigDirs();

/// When configDir has no file fileName, copies the first one the system's configuration folders
/// hold, so that a user starts from the administrator's defaults. Returns what went wrong, or an
/// empty text (also when there was nothing to copy).
[[nodiscard]] QString adoptSystemSettings(const QString& configDir, const QString& fileName);

/// The start sequence over the settings file at settingsPath: reads it, restores the persisted
/// values, sets the configuration name and completes the output file name. With activate, the
/// restore of the window's first activation follows (so a stored empty output name stays empty).
/// Returns false when the file exists but cannot be read (then the defaults stand).
bool startWorkspace(Workspace& ws, SettingsFile& settings, const CommandLine& cl, const QString& settingsPath,
                    bool activate = true, QSize desktop = {});

/// Collects the workspace into the settings (not yet to disk; SettingsFile::save does that).
void closeWorkspace(const Workspace& ws, SettingsFile& settings, QSize desktop = {});

} // namespace tabulo
