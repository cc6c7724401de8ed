#include "commands.h"
#include "import/mappingtables.h"
#include "jpk/writer.h"

#include <QFileInfo>

namespace tabulo::cli {

int checkOutputOption(const QString& path)
{
    // A folder would otherwise become "folder/x.xml" by the file-name rule.
    QString why;
    if (QFileInfo(path).isDir() || path.endsWith(u'/'))
        why = QStringLiteral("Opcja -o wskazuje folder (%1) - podaj nazwę pliku wynikowego").arg(path);
    else if (const QString fault = jpk::outputFault(path); !fault.isEmpty())
        why = QStringLiteral("Nie można pisać do %1: %2").arg(path, fault);
    if (why.isEmpty())
        return Ok;
    err() << why << "\n";
    err().flush();
    return Usage;
}

bool settingsUsable(const SettingsFile& settings, const QString& path)
{
    // Defaults stand in for what a settings file lacks, and a file written from them fails the
    // schema: the batch program wants the settings it was given.
    QString why;
    const QString structure = settings.ini.value(kMainSection, kStructureKey).value_or(QString()).trimmed();
    if (!settings.ini.sections().contains(kMainSection, Qt::CaseInsensitive)) {
        why = QStringLiteral("brak sekcji [%1]").arg(kMainSection);
    } else if (!structure.isEmpty() && &settingsDocument(settings.ini) == &jpkKr1()) {
        // A misspelt type would otherwise read a JPK_KR_PD file as JPK_KR(1).
        why = QStringLiteral("nieznana struktura dokumentu \"%1\" (znana: %2)")
                  .arg(structure, structureName(jpkKrPd()));
    } else {
        for (const MappingTableSpec& m : settingsDocument(settings.ini).mappingTables) {
            const MappingTable t = m.table;
            const bool stored = !namedText(settings.ini, mappingTableKey(t)).isEmpty();
            // The substitution table is optional; the four mapping tables are not.
            if (t == MappingTable::DEF && !stored)
                continue;
            if (const QString fault = storedTableFault(settings.ini, t); !fault.isEmpty()) {
                why = QStringLiteral("tabela %1: %2").arg(mappingTableKey(t), fault);
                break;
            }
        }
        // The accountant's marker decisions are not silently replaced by the books' own.
        const DocumentSpec& doc = settingsDocument(settings.ini);
        if (const QString fault = storedMarkerTableFault(settings.ini, doc); why.isEmpty() && !fault.isEmpty())
            why = QStringLiteral("tabela %1: %2").arg(QString::fromLatin1(doc.markerTableKey), fault);
    }
    if (why.isEmpty())
        return true;
    err() << "Plik ustawień \"" << path << "\" nie nadaje się do użycia: " << why << "\n";
    err().flush();
    return false;
}

} // namespace tabulo::cli
