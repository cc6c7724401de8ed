#pragma once

#include "core/ledgertable.h"
#include "core/workspace.h"

#include <QString>

namespace tabulo {

/// One ledger table as UTF-8 CSV text for inspection: a title line of field names, then one line
/// per row; ';' between cells, text in quotes when needed, amounts with '.', dates yyyy-mm-dd,
/// empty cells for null.
[[nodiscard]] QByteArray tableCsv(const LedgerTable& table);
/// The header and entity values as UTF-8 CSV ("pole;wartosc"): each header field with a box, by
/// its element name, in the window's order.
[[nodiscard]] QByteArray headerCsv(const Workspace& ws);
/// Writes naglowek.csv and each section's file (zois.csv, dziennik.csv, kontozapis.csv) into dir
/// (created when missing).
/// False with a reason in error when a file cannot be written.
bool dumpWorkspace(const Workspace& ws, const QString& dir, QString* error = nullptr);

} // namespace tabulo
