// The ".ccv" loader of the mapping tables: the bytes of a file loaded over a table of each
// size the program has (the header, a section and the substitution table), then written back
// and read again; and the same bytes as the table text kept in the settings.
#include "fuzzutil.h"

#include "core/error.h"
#include "core/stringgrid.h"
#include "core/workspace.h"
#include "import/mappingtables.h"

using namespace tabulo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::quietQt();
    if (size == 0)
        return 0;
    const MappingTable t = kMappingTables[data[0] % kMappingTables.size()];
    const QByteArray in = fuzz::bytes(data + 1, size - 1);

    Workspace ws;
    setMappingDefaults(ws, t);
    StringGrid& grid = ws.mappingTable(t);
    const int rowsBefore = grid.rowCount(), colsBefore = grid.colCount();
    try {
        loadCcvBytes(grid, in);
        const QByteArray written = ccvBytes(grid);
        StringGrid again(0, 0, 0);
        loadCcvBytes(again, written);
        (void)tableText(again);
    } catch (const TabuloError&) {
        // A table far larger than any of the program's is refused, the grid as it was.
        if (grid.rowCount() != rowsBefore || grid.colCount() != colsBefore)
            __builtin_trap();
    }

    setMappingDefaults(ws, t);
    try {
        loadTableText(grid, QString::fromUtf8(in));
    } catch (const TabuloError&) {
    }
    return 0;
}
