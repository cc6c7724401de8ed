#include "importfiles.h"

#include "commands.h"
#include "import/importdriver.h"
#include "import/session.h"
#include "options.h"

#include <QFileInfo>

namespace tabulo::cli {

ImportFiles::ImportFiles()
    : separate{{{"--naglowek", "rb_nag_OsobnyPlik", &ImportujNaglowek, {}},
                {"--zois", "rb_ZOiS_OsobnyPlik", &ImportujZOiS, {}},
                {"--dziennik", "rb_DZ_OsobnyPlik", &ImportujDziennik, {}},
                {"--konta", "rb_KZ_OsobnyPlik", &ImportujZapisy, {}}}}
{
}

void ImportFiles::declare(Options& options)
{
    for (auto& b : separate)
        options.value({QString::fromLatin1(b.option)}, &b.file);
}

bool ImportFiles::anySeparate() const
{
    for (const auto& b : separate)
        if (!b.file.isEmpty())
            return true;
    return false;
}

bool anyCommonBlock(const Workspace& ws)
{
    for (const char* rb : {"rb_nag_WspolnyPlik", "rb_ZOiS_WspolnyPlik", "rb_DZ_WspolnyPlik", "rb_KZ_WspolnyPlik"})
        if (ws.checked(QString::fromLatin1(rb)))
            return true;
    return false;
}

QString ImportFiles::mismatch(const Workspace& ws) const
{
    if (!common.isEmpty() && !anyCommonBlock(ws))
        return QStringLiteral("Ustawienia nie przewidują wspólnego pliku dla żadnego bloku");
    for (const auto& b : separate)
        if (!b.file.isEmpty() && !ws.checked(QString::fromLatin1(b.setting)))
            return QStringLiteral("Ustawienia nie przewidują osobnego pliku dla opcji %1").arg(QString::fromLatin1(b.option));
    return {};
}

bool ImportFiles::run(Workspace& ws, Prompter& prompter, Progress& progress, bool strict) const
{
    const QString missing = strict ? QStringLiteral("Błąd: ") : QStringLiteral("Uwaga: ");
    bool ok = true;
    if (!common.isEmpty()) {
        ok = ImportujWszystko(ws, prompter, progress, common) && ok;
    } else if (anyCommonBlock(ws)) {
        err() << missing << "nie podano wspólnego pliku, a ustawienia przewidują go dla części bloków\n";
        ok = ok && !strict;
    }
    for (const auto& b : separate) {
        if (!b.file.isEmpty()) {
            ok = b.run(ws, prompter, progress, b.file) && ok;
        } else if (ws.checked(QString::fromLatin1(b.setting))) {
            err() << missing << "nie podano pliku dla opcji " << b.option << ", a ustawienia przewidują go\n";
            ok = ok && !strict;
        }
    }
    err().flush();
    return ok;
}

int openSettings(Workspace& ws, SettingsFile& settings, const QString& path)
{
    int rc = Ok;
    if (!QFileInfo::exists(path)) {
        err() << "Brak pliku ustawień \"" << path << "\"\n";
        rc = Usage;
    } else if (!loadSession(ws, settings, CommandLine{}, path)) {
        err() << "Nie można odczytać pliku ustawień \"" << path << "\"\n";
        rc = Failed;
    } else if (!settingsUsable(settings, path)) {
        rc = Usage;
    }
    err().flush();
    return rc;
}

} // namespace tabulo::cli
