// The default-value expressions and the conditions, on a line: input is
// "<flags byte><default value>\n<condition>\n<line>". They are evaluated alone (RozwinDomyslna,
// SprawdzWarunek) and through a mapping row of the row filling, in the byte and UTF-16 forms.
#include "fuzzutil.h"

#include "core/prompter.h"
#include "core/stringgrid.h"
#include "core/workspace.h"
#include "import/expressions.h"
#include "import/mappingtables.h"
#include "import/rowfilling.h"
#include "import/sepparser2.h"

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::quietQt();
    if (size == 0)
        return 0;
    const std::uint8_t flags = data[0];
    const QByteArray in = fuzz::bytes(data + 1, size - 1);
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
    RecordingPrompter prompter;
    SectionFiller<char16_t> wide(ws, prompter, MappingTable::ZOiS, ws.zois(), QStringLiteral("ZOiS"));
    (void)wide.fill(sep::u16(line));
    SectionFiller<char> narrow(ws, prompter, MappingTable::ZOiS, ws.zois(), QStringLiteral("ZOiS"));
    (void)narrow.fill(std::string_view(lineBytes.constData(), static_cast<std::size_t>(lineBytes.size())));
    return 0;
}
