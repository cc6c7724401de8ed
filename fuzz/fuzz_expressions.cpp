// The default-value expressions and the conditions, on a line: input is
// "<row byte><format byte><default value>\n<condition>\n<line>". They are evaluated alone
// (RozwinDomyslna, SprawdzWarunek) and through a mapping row of the row filling. The row filling
// reads a line of Windows-1250 bytes as it is or decoded to UTF-16; both forms must give the same
// row and the same messages.
#include "fuzzutil.h"

#include "core/codepage.h"
#include "core/prompter.h"
#include "core/stringgrid.h"
#include "core/workspace.h"
#include "import/expressions.h"
#include "import/mappingtables.h"
#include "import/rowfilling.h"
#include "import/sepparser2.h"

#include <cstring>
#include <string>

using namespace tabulo;

namespace {

QString part(const QByteArray& in, qsizetype& from)
{
    qsizetype end = in.indexOf('\n', from);
    if (end < 0)
        end = in.size();
    const QString s = QString::fromUtf8(in.mid(from, end - from));
    from = end + 1;
    return s;
}

bool sameValue(const LedgerTable& t, qsizetype a, qsizetype b, int col)
{
    if (t.isNull(a, col) || t.isNull(b, col))
        return t.isNull(a, col) == t.isNull(b, col);
    switch (t.field(col).type) {
    case FieldType::String:
        return t.string(a, col) == t.string(b, col);
    case FieldType::Integer:
        return t.integer(a, col) == t.integer(b, col);
    case FieldType::Float:
        return t.amount(a, col) == t.amount(b, col);
    case FieldType::Date:
        return t.date(a, col) == t.date(b, col);
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::quietQt();
    if (size < 2)
        return 0;
    const std::uint8_t flags = data[0];
    const std::uint8_t format = data[1];
    const QByteArray in = fuzz::bytes(data + 2, size - 2);
    qsizetype from = 0;
    const QString defaultText = part(in, from);
    const QString conditionText = part(in, from);
    const QByteArray lineBytes = from < in.size() ? in.mid(from) : QByteArray();
    const QString line = QString::fromUtf8(lineBytes);

    StringGrid subst(41, 2, 1);
    setSubstitutionDefaults(subst);
    subst.setCell(1, 1, QStringLiteral("brak danych"));
    subst.setCell(1, 2, QStringLiteral("KOREKTA"));

    {
        tcsvParser parser(line, u';', u',', 0, true);
        RowState state(parser, subst);
        state.defaultText = defaultText;
        (void)RozwinDomyslna(defaultText, state);
        (void)SprawdzWarunek(conditionText, state);
    }

    // One row of the ZOiS mapping (picked by the flags) carries the expressions; every row reads
    // a field of the line, so the typed readings run too.
    Workspace ws;
    setMappingDefaults(ws, MappingTable::ZOiS);
    setMappingDefaults(ws, MappingTable::DEF);
    ws.mappingTable(MappingTable::DEF).setCell(1, 1, QStringLiteral("brak danych"));
    StringGrid& grid = ws.mappingTable(MappingTable::ZOiS);
    const int rows = grid.rowCount() - 1;
    for (int r = 1; r <= rows; ++r)
        grid.setCell(3, r, QString::number(r));
    const int row = 1 + flags % rows;
    grid.setCell(4, row, defaultText);
    grid.setCell(5, row, conditionText);
    if (flags & 0x80)
        grid.setCell(3, row, QString());
    ws.setChoice(Setting::Separator, format & 3);
    ws.setChoice(Setting::DecimalSign, (format >> 2) & 1);
    ws.setChoice(Setting::DateFormat, (format >> 3) & 3);
    ws.setChecked(Setting::ZeroAmountIsEmpty, (format & 0x20) != 0);

    LedgerTable& table = ws.zois();
    RecordingPrompter narrowSays, wideSays;
    SectionFiller<char> narrow(ws, narrowSays, MappingTable::ZOiS, table, QStringLiteral("ZOiS"));
    const bool narrowRow =
        narrow.fill(std::string_view(lineBytes.constData(), static_cast<std::size_t>(lineBytes.size())));
    SectionFiller<char16_t> wide(ws, wideSays, MappingTable::ZOiS, table, QStringLiteral("ZOiS"));
    const QString decoded = cp1250::decode(std::string_view(lineBytes.constData(), static_cast<std::size_t>(lineBytes.size())));
    const bool wideRow = wide.fill(sep::u16(decoded));
    if (narrowRow != wideRow || narrowSays.texts() != wideSays.texts())
        __builtin_trap();
    if (narrowRow)
        for (int c = 0; c < table.fieldCount(); ++c)
            if (!sameValue(table, table.rowCount() - 2, table.rowCount() - 1, c))
                __builtin_trap();

    // A line with characters beyond Windows-1250 in the UTF-16 form.
    RecordingPrompter prompter;
    SectionFiller<char16_t> other(ws, prompter, MappingTable::ZOiS, table, QStringLiteral("ZOiS"));
    (void)other.fill(sep::u16(line));
    return 0;
}
