#pragma once

#include "core/workspace.h"
#include "filedialogs.h"

#include <QString>
#include <functional>

class QWidget;

namespace tabulo {
class Prompter;
} // namespace tabulo

namespace tabulo::ui {

// The configuration pages of the main window. Their value widgets carry the workspace's control
// names, so the window's binder and enabling rules find them; the mapping grids are MappingGrid
// children that the window refreshes after a restore.

/// "Ustawienia importu nagłówka" (ts_Konfigurator): file marker, header block, header mapping table.
[[nodiscard]] QWidget* createHeaderImportPage(Workspace& ws, Prompter& prompter, const FileChooser& chooser);

/// The import settings of one ledger section (ts_imp_ZOiS, ts_imp_DZ, ts_Imp_KZ) with its mapping
/// table; section is MappingTable::ZOiS, DZ or KZ.
[[nodiscard]] QWidget* createSectionImportPage(Workspace& ws, MappingTable section, Prompter& prompter,
                                               const FileChooser& chooser);

/// "Ustawienia pliku importu" (ts_Config): data format with "Rozpoznaj z pliku…", configurator,
/// client application, the help text and the substitution table. lastImportFile names the file the
/// recognition's dialog starts with.
[[nodiscard]] QWidget* createImportFilePage(Workspace& ws, Prompter& prompter, const FileChooser& chooser,
                                            std::function<QString()> lastImportFile = {});

/// The help text about the mapping tables shown on ts_Config, fifty lines.
[[nodiscard]] QString mappingHelpText();

} // namespace tabulo::ui
