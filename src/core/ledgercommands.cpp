#include "ledgercommands.h"

namespace tabulo {

namespace {
struct DeleteTexts
{
    const char* field;
    const char* prefix;
    const char* title;
    const char* eraseQuestion;
};

DeleteTexts textsFor(const LedgerTable& table)
{
    if (table.name() == u"mt_ZOiS_")
        return {"KodKonta", "Pozycja: ", "Usunąć pozycje ?", "Usunąć wszystkie pozycje \"ZOiS\" ?"};
    if (table.name() == u"mt_DZ_")
        return {"NrDowoduKsiegowego", "Dokument: ", "Usunąć dokument ?", "Usunąć wszystkie pozycje \"Dziennika\" ?"};
    return {"OpisZapisuMa", "Zapis: ", "Usunąć Zapis ?", "Usunąć wszystkie pozycje \"Zapisów na koncie\" ?"};
}
} // namespace

bool confirmDeleteRow(LedgerTable& table, qsizetype row, Prompter& prompter)
{
    if (row < 0 || row >= table.rowCount())
        return false;
    const DeleteTexts t = textsFor(table);
    const int col = table.fieldIndex(QString::fromUtf8(t.field));
    const QString value = col >= 0 ? table.string(row, col) : QString();
    if (!prompter.question(QString::fromUtf8(t.title), QString::fromUtf8(t.prefix) + value))
        return false;
    table.removeRow(row);
    return true;
}

bool eraseAllRows(LedgerTable& table, Prompter& prompter)
{
    if (!prompter.question(QStringLiteral("Usuwanie"), QString::fromUtf8(textsFor(table).eraseQuestion)))
        return false;
    table.clear();
    return true;
}

} // namespace tabulo
