#include "cliprompter.h"
#include "commands.h"
#include "core/prompter.h"
#include "core/workspace.h"
#include "import/importdriver.h"
#include "import/session.h"
#include "import/tabledump.h"

#include <QFileInfo>

namespace tabulo::cli {

namespace {

// A block read from a file of its own: its option, its setting and its command.
struct SeparateBlock
{
    const char* option;
    const char* setting;
    bool (*run)(Workspace&, Prompter&, Progress&, const QString&);
    QString file;
};

int usage(const QString& text)
{
    err() << text << "\nUżycie: tabulo-cli import --settings PLIK.ini [PLIK_WSPOLNY] [--naglowek PLIK] [--zois PLIK] "
                     "[--dziennik PLIK] [--konta PLIK] [--dump KATALOG]\n";
    err().flush();
    return Usage;
}

} // namespace

int runImport(const QStringList& args)
{
    SeparateBlock separate[] = {
        {"--naglowek", "rb_nag_OsobnyPlik", &ImportujNaglowek, {}},
        {"--zois", "rb_ZOiS_OsobnyPlik", &ImportujZOiS, {}},
        {"--dziennik", "rb_DZ_OsobnyPlik", &ImportujDziennik, {}},
        {"--konta", "rb_KZ_OsobnyPlik", &ImportujZapisy, {}},
    };
    QString settingsPath, commonFile, dumpDir;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        auto value = [&](QString& target) {
            if (i + 1 >= args.size())
                return false;
            target = args.at(++i);
            return true;
        };
        bool known = true;
        if (a == u"--settings") {
            known = value(settingsPath);
        } else if (a == u"--dump") {
            known = value(dumpDir);
        } else if (a.startsWith(u"--")) {
            known = false;
            for (auto& b : separate)
                if (a == QLatin1String(b.option))
                    known = value(b.file);
        } else if (commonFile.isEmpty()) {
            commonFile = a;
        } else {
            known = false;
        }
        if (!known)
            return usage(QStringLiteral("Nieznany lub niepełny argument: %1").arg(a));
    }
    if (settingsPath.isEmpty())
        return usage(QStringLiteral("Brak opcji --settings"));
    if (!QFileInfo::exists(settingsPath))
        return usage(QStringLiteral("Brak pliku ustawień \"%1\"").arg(settingsPath));

    Workspace ws;
    SettingsFile settings;
    if (!loadSession(ws, settings, CommandLine{}, settingsPath)) {
        err() << "Nie można odczytać pliku ustawień \"" << settingsPath << "\"\n";
        return Failed;
    }

    // Only what the settings call for is read; anything else is a mistake of the call.
    const bool anyCommon = ws.checked(QStringLiteral("rb_nag_WspolnyPlik"))
                           || ws.checked(QStringLiteral("rb_ZOiS_WspolnyPlik"))
                           || ws.checked(QStringLiteral("rb_DZ_WspolnyPlik"))
                           || ws.checked(QStringLiteral("rb_KZ_WspolnyPlik"));
    if (!commonFile.isEmpty() && !anyCommon)
        return usage(QStringLiteral("Ustawienia nie przewidują wspólnego pliku dla żadnego bloku"));
    bool anyFile = !commonFile.isEmpty();
    for (const auto& b : separate) {
        if (b.file.isEmpty())
            continue;
        anyFile = true;
        if (!ws.checked(QString::fromLatin1(b.setting)))
            return usage(QStringLiteral("Ustawienia nie przewidują osobnego pliku dla opcji %1")
                             .arg(QString::fromLatin1(b.option)));
    }
    if (!anyFile)
        return usage(QStringLiteral("Nie podano pliku do importu"));

    CliPrompter prompter;
    NullProgress progress;
    bool ok = true;
    if (!commonFile.isEmpty())
        ok = ImportujWszystko(ws, prompter, progress, commonFile) && ok;
    else if (anyCommon)
        err() << "Uwaga: nie podano wspólnego pliku - bloki ustawione na wspólny plik pominięto\n";
    for (const auto& b : separate) {
        if (!b.file.isEmpty())
            ok = b.run(ws, prompter, progress, b.file) && ok;
        else if (ws.checked(QString::fromLatin1(b.setting)))
            err() << "Uwaga: nie podano pliku dla opcji " << b.option << " - blok pominięto\n";
    }

    out() << "ZOiS: " << ws.zois().rowCount() << "\n"
          << "Dziennik: " << ws.dziennik().rowCount() << "\n"
          << "Zapisy na koncie: " << ws.kontoZapis().rowCount() << "\n";
    out().flush();

    if (!dumpDir.isEmpty()) {
        QString error;
        if (!dumpWorkspace(ws, dumpDir, &error)) {
            err() << error << "\n";
            return Failed;
        }
    }
    err().flush();
    return ok ? Ok : Failed;
}

} // namespace tabulo::cli
