#include "session.h"

#include <QCoreApplication>

namespace tabulo {

QString programDir() { return QCoreApplication::applicationDirPath(); }

bool startWorkspace(Workspace& ws, SettingsFile& settings, const CommandLine& cl, const QString& settingsPath,
                    bool activate, QSize desktop)
{
    ws.cnf = cl.hasCnf ? cl.cnf : QString();
    const bool ok = settings.load(settingsPath);
    restoreSettings(ws, settings.ini, desktop);
    if (ws.text(QStringLiteral("fn_JPK")).isEmpty())
        ws.setText(QStringLiteral("fn_JPK"), QStringLiteral("JPK_KR1.XML"));
    if (activate)
        restoreSettings(ws, settings.ini, desktop);
    return ok;
}

void closeWorkspace(const Workspace& ws, SettingsFile& settings, QSize desktop)
{
    saveSettings(ws, settings.ini, desktop);
}

} // namespace tabulo
