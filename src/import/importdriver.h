#pragma once

#include "core/documentstructure.h"
#include "importlines.h"

#include <QString>
#include <functional>

namespace tabulo {

class Workspace;
class Prompter;
class Progress;

/// Reads an import file into lines in the code page chosen (Workspace::encoding). On failure it has shown
/// "Błąd imporu danych:" with the reason and holds no lines.
bool WczytajPlikImportu(const Workspace& ws, Prompter& prompter, const QString& fileName, ImportLines& lines);

/// "Importuj &wszystkie dane" over a file: reads it and imports every block set to the common file.
/// True only when every block it handled was read without a failure. Refused (false, nothing
/// touched) while another import runs.
bool ImportujWszystko(Workspace& ws, Prompter& prompter, Progress& progress, const QString& fileName);
/// The same over lines already read (the client-application import reads its exchange file first).
/// The lines are released at the end.
bool ImportujWszystko(Workspace& ws, Prompter& prompter, Progress& progress, ImportLines& lines);

/// "Importuj &Naglowek": the header block read from a file of its own.
bool ImportujNaglowek(Workspace& ws, Prompter& prompter, Progress& progress, const QString& fileName);
/// The block of a mapping table (NAG or a section's) read from a file of its own, with that
/// block's messages; false for a table that reads no block.
bool ImportujBlok(Workspace& ws, Prompter& prompter, Progress& progress, MappingTable block, const QString& fileName);
/// "Importuj ZOi&S": the ZOiS block read from a file of its own.
bool ImportujZOiS(Workspace& ws, Prompter& prompter, Progress& progress, const QString& fileName);
/// "Importuj &Dziennik": the Dziennik block read from a file of its own.
bool ImportujDziennik(Workspace& ws, Prompter& prompter, Progress& progress, const QString& fileName);
/// "Importuj Zapisy &Konta": the KontoZapis block read from a file of its own.
bool ImportujZapisy(Workspace& ws, Prompter& prompter, Progress& progress, const QString& fileName);

/// True while an import command runs (the window disables the import actions meanwhile).
[[nodiscard]] bool importRunning();

/// A test seam: called with the file's name after an import file was read and before its size
/// and modification time are compared with those it had when opened. Empty to remove it.
void setImportReadHook(std::function<void(const QString&)> hook);

} // namespace tabulo
