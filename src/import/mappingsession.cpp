/*
 * Wraps core's start and close of a workspace, so that mapping tables are read after the settings
 * file and stored before core finishes.
 */
#include "mappingsession.h"

#include "core/session.h"
#include "mappingtables.h"

namespace tabulo {

bool loadSession(Workspace& ws, SettingsFile& settings, const CommandLine& cl, const QString& settingsPath,
                 bool activate, QStringList* problems)
{
    for (const MappingTableSpec& m : ws.document().mappingTables) {
        setMappingDefaults(ws, m.table);
        ws.setModified(m.table, false);
    }
    const bool ok = startWorkspace(ws, settings, cl, settingsPath, activate);
    // Reads settings.ini, so it must follow startWorkspace; it runs even when ok is false.
    startMappingTables(ws, settings.ini, problems);
    return ok;
}

void storeSession(Workspace& ws, SettingsFile& settings)
{
    storeMappingTables(ws, settings.ini);
    closeWorkspace(ws, settings);
}

} // namespace tabulo
