/*
 * Decides which folders the program uses and moves settings between disk and workspace at start
 * and end. The folder functions rest on the platform layer, and programFolders keeps its answer
 * for the whole run. adoptSystemSettings has to run before startWorkspace if the copied defaults
 * are to be read in that session.
 */
#include "session.h"

#include "platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace tabulo {

QString programDir() { return QCoreApplication::applicationDirPath(); }

bool isInstalledLayout(const QString& binDir) { return platform::installFolders(binDir).installed; }

ProgramFolders foldersFor(const QString& binDir) { return platform::installFolders(binDir); }

const ProgramFolders& programFolders()
{
    // The initializer runs once, even with several threads calling, so later changes on disk do
    // not move the folders.
    static const ProgramFolders folders = [] {
        ProgramFolders f = foldersFor(programDir());
        // A folder that cannot be made shows later, as the write into it fails and says so.
        if (f.installed) {
            QDir().mkpath(f.config);
            QDir().mkpath(f.data);
        }
        return f;
    }();
    return folders;
}

QString configDir() { return programFolders().config; }

QString dataDir() { return programFolders().data; }

QStringList systemConfigDirs() { return platform::systemConfigFolders(); }

QString adoptSystemSettings(const QString& configDir, const QString& fileName)
{
    const QString target = QDir(configDir).filePath(fileName);
    const QFileInfo existing(target);
    // exists() follows links and is false for a dangling one; the second test keeps such a link
    // from being replaced.
    if (existing.exists() || existing.isSymLink())
        return {};
    for (const QString& dir : systemConfigDirs()) {
        const QString source = QDir(dir).filePath(fileName);
        if (!QFileInfo(source).isFile())
            continue;
        QFile in(source);
        const QByteArray bytes = in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
        // The first file found decides: if it cannot be read, the search stops with an error
        // instead of trying the next folder.
        if (!in.isOpen() || in.error() != QFileDevice::NoError)
            return QStringLiteral("Nie można odczytać ustawień domyślnych %1: %2")
                .arg(source, in.errorString());
        if (!QDir().mkpath(configDir))
            return QStringLiteral("Nie można utworzyć folderu ustawień %1").arg(configDir);
        // QSaveFile writes to a temporary file and renames it on commit, so a failed write leaves
        // no half-written settings at the target.
        QSaveFile out(target);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
            return QStringLiteral("Nie można zapisać ustawień %1: %2").arg(target, out.errorString());
        return {};
    }
    return {};
}

bool startWorkspace(Workspace& ws, SettingsFile& settings, const CommandLine& cl, const QString& settingsPath,
                    bool activate, QSize desktop)
{
    ws.cnf = cl.hasCnf ? cl.cnf : QString();
    const bool ok = settings.load(settingsPath);
    restoreSettings(ws, settings.ini, desktop);
    if (ws.text(Setting::OutputFile).isEmpty())
        ws.setText(Setting::OutputFile, QStringLiteral("JPK_KR1.XML"));
    // The second restore brings back a stored empty name over the default just set; without
    // activate, JPK_KR1.XML stays.
    if (activate)
        restoreSettings(ws, settings.ini, desktop);
    // A failed load does not stop the steps above; the caller learns of it only here.
    return ok;
}

void closeWorkspace(const Workspace& ws, SettingsFile& settings, QSize desktop)
{
    saveSettings(ws, settings.ini, desktop);
}

} // namespace tabulo
