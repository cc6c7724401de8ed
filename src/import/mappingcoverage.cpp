/*
 * Warns after an import about mapping tables that give no field a position or default value:
 * unmappedSectionsMessage puts each imported table to mapsAnything and lists those that fail, with
 * the tab to fill them on.
 */
#include "mappingcoverage.h"

#include "rowfilling.h"
#include "sepparser2.h"

namespace tabulo {

QString mappingTabCaption(MappingTable t, const DocumentSpec& doc)
{
    return QString::fromUtf8(doc.mappingTable(t).tabCaption);
}

bool mapsAnything(const Workspace& ws, MappingTable t)
{
    if (t == MappingTable::DEF)
        return true;
    const StringGrid& grid = ws.mappingTable(t);
    // In both layouts the default value stands right after the position, so positionCol + 1 is 2
    // for NAG and 4 for a section.
    const int positionCol = t == MappingTable::NAG ? 1 : 3;
    for (int r = 1; r < grid.rowCount(); ++r) {
        if (grid.cell(0, r).isEmpty())
            continue; // a row the import skips
        int position = 0;
        const auto text = sep::u16(grid.cell(positionCol, r));
        // A position of 0 maps nothing by itself; a row with "0" and the default "PLN" still
        // counts, through the test below.
        if (sep::datePart(text, 1, text.size(), position) && position != 0)
            return true;
        if (!grid.cell(positionCol + 1, r).trimmed().isEmpty())
            return true;
    }
    return false;
}

QString unmappedSectionsMessage(const Workspace& ws, const std::vector<MappingTable>& imported)
{
    QStringList lines;
    for (const MappingTable t : imported) {
        if (mapsAnything(ws, t))
            continue;
        lines << QStringLiteral("- %1: zakładka \"%2\"")
                     .arg(sectionName(t, ws.document()), mappingTabCaption(t, ws.document()));
    }
    if (lines.isEmpty())
        return {};
    return QStringLiteral("Uwaga: tabela połączenia nie przypisuje żadnemu polu numeru \"#pozycji\" ani wartości "
                          "domyślnej, więc wczytane wiersze są puste:\r")
           + lines.join(u'\r')
           + QStringLiteral("\rWpisz w kolumnie \"#pozycji\" numery pól z pliku (lub wartości domyślne) na tych "
                            "zakładkach.");
}

} // namespace tabulo
