#pragma once

#include "ledgertable.h"
#include "prompter.h"

namespace tabulo {

/// Asks the table's Yes/No question before deleting this row; true for Yes. Nothing is deleted.
[[nodiscard]] bool askDeleteRow(const LedgerTable& table, qsizetype row, Prompter& prompter);
/// Deletes one row after the table's Yes/No question; false (row kept, nothing said) on No.
bool confirmDeleteRow(LedgerTable& table, qsizetype row, Prompter& prompter);
/// The erase-all command: empties the table after one question; false on No.
bool eraseAllRows(LedgerTable& table, Prompter& prompter);

/// The column sum: the total of an amount field over all rows (null counts 0) as a message,
/// or the refusal message for any other field.
void columnSum(const LedgerTable& table, int col, Prompter& prompter);
/// The length report: every text field's name, size and MaxLen, table by table (the counterparties
/// first when the document has them).
[[nodiscard]] QString lengthReport(const LedgerTable& zois, const LedgerTable& dz, const LedgerTable& kz,
                                   const LedgerTable* kontrahent = nullptr);

} // namespace tabulo
