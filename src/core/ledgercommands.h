#pragma once

#include "ledgertable.h"
#include "prompter.h"

namespace tabulo {

/// Deletes one row after the table's Yes/No question; false (row kept, nothing said) on No.
bool confirmDeleteRow(LedgerTable& table, qsizetype row, Prompter& prompter);
/// The erase-all command: empties the table after one question; false on No.
bool eraseAllRows(LedgerTable& table, Prompter& prompter);

} // namespace tabulo
// TEMPORARY STUB
namespace tabulo {
inline void columnSum(const LedgerTable&, int, Prompter& p) { p.message("stub"); }
inline QString lengthReport(const LedgerTable&, const LedgerTable&, const LedgerTable&) { return "stub"; }
}
