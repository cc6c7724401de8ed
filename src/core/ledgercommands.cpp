/*
 * Carries out a user's commands on a ledger table: deleting a row, emptying the table, totalling a
 * column and reporting text lengths. The deleting commands take their Polish wording from one
 * lookup by table name, ask through the Prompter and change the table only after a Yes. The total
 * and the report leave the tables as they are.
 */
#include "ledgercommands.h"

#include "ledgerformat.h"
#include "settingkeys.h"

namespace tabulo {

namespace {
struct DeleteTexts
{
    const char* field;
    const char* prefix;
    const char* title;
    const char* eraseQuestion;
};

// Picks the wording by table name; a name that matches neither of the two tested gets the "Zapis"
// set, so no table is left without texts.
DeleteTexts textsFor(const LedgerTable& table)
{
    if (table.name() == ledgerName(MappingTable::ZOiS))
        return {"KodKonta", "Pozycja: ", "Usunąć pozycje ?", "Usunąć wszystkie pozycje \"ZOiS\" ?"};
    if (table.name() == ledgerName(MappingTable::DZ))
        return {"NrDowoduKsiegowego", "Dokument: ", "Usunąć dokument ?", "Usunąć wszystkie pozycje \"Dziennika\" ?"};
    return {"OpisZapisuMa", "Zapis: ", "Usunąć Zapis ?", "Usunąć wszystkie pozycje \"Zapisów na koncie\" ?"};
}
} // namespace

bool askDeleteRow(const LedgerTable& table, qsizetype row, Prompter& prompter)
{
    // Checked before asking, so a row that does not exist brings up no question.
    if (row < 0 || row >= table.rowCount())
        return false;
    const DeleteTexts t = textsFor(table);
    const int col = table.fieldIndex(QString::fromUtf8(t.field));
    // Without the field the question is still asked, with the prefix alone.
    const QString value = col >= 0 ? table.string(row, col) : QString();
    return prompter.question(QString::fromUtf8(t.title), QString::fromUtf8(t.prefix) + value);
}

bool confirmDeleteRow(LedgerTable& table, qsizetype row, Prompter& prompter)
{
    if (!askDeleteRow(table, row, prompter))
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

void columnSum(const LedgerTable& table, int col, Prompter& prompter)
{
    if (col < 0 || col >= table.fieldCount())
        return;
    const FieldDef& f = table.field(col);
    // Only Float columns fill the amounts that amountTotal adds; another type would show a total
    // of 0 instead of a refusal.
    if (f.type != FieldType::Float) {
        prompter.message(QStringLiteral("Aktywna kolumna [%1] nie jest klasy \"KWOTA\"").arg(f.displayLabel()));
        return;
    }
    const AmountSum total = table.amountTotal(col);
    prompter.message(QStringLiteral("Suma wg pola [%1] = %2\rNazwaXML: <%3/>")
                         .arg(f.displayLabel(), formatAmount(total), f.name));
}

QString lengthReport(const LedgerTable& zois, const LedgerTable& dz, const LedgerTable& kz,
                     const LedgerTable* kontrahent)
{
    QString out;
    const auto section = [&out](const char* heading, const LedgerTable& table) {
        out += QLatin1StringView(heading);
        out += QLatin1StringView(":\r\n");
        for (int c = 0; c < table.fieldCount(); ++c) {
            const FieldDef& f = table.field(c);
            // MaxLen counts text before cutting, so it can exceed the size: a String[10] field
            // once given 14 characters shows [10](14).
            if (f.type == FieldType::String)
                out += QStringLiteral("%1:[%2](%3)\r\n").arg(f.name).arg(f.size).arg(table.maxLen(c));
        }
    };
    if (kontrahent)
        section("Kontrahent", *kontrahent);
    section("ZOiS", zois);
    section("Dziennik", dz);
    section("Zapisy", kz);
    out += QLatin1StringView(".koniec");
    return out;
}

} // namespace tabulo
