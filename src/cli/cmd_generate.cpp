#include "cliprompter.h"
#include "commands.h"
#include "core/prompter.h"
#include "core/workspace.h"
#include "import/importdriver.h"
#include "import/session.h"
#include "jpk/reader.h"
#include "jpk/writer.h"
#include "schema/validator.h"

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
    err() << text
          << "\nUżycie: tabulo-cli generate --settings PLIK.ini (PLIK_WSPOLNY | --jpk PLIK.xml) [--naglowek PLIK] "
             "[--zois PLIK] [--dziennik PLIK] [--konta PLIK] [-o WYNIK.xml] [--yes] [--validate [--schemas KATALOG] [--offline]]\n";
    err().flush();
    return Usage;
}

} // namespace

// generate: the settings as at the program's start, the import of the data (or the load of a
// JPK_KR file), then the generate command.
int runGenerate(const QStringList& args)
{
    SeparateBlock separate[] = {
        {"--naglowek", "rb_nag_OsobnyPlik", &ImportujNaglowek, {}},
        {"--zois", "rb_ZOiS_OsobnyPlik", &ImportujZOiS, {}},
        {"--dziennik", "rb_DZ_OsobnyPlik", &ImportujDziennik, {}},
        {"--konta", "rb_KZ_OsobnyPlik", &ImportujZapisy, {}},
    };
    QString settingsPath, commonFile, jpkFile, output;
    bool yes = false, validate = false, outputGiven = false, offline = false;
    QString schemasDir;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        auto value = [&](QString& target) {
            if (i + 1 >= args.size())
                return false;
            target = args.at(++i);
            return !target.isEmpty();
        };
        bool known = true;
        if (a == u"--settings") {
            known = value(settingsPath);
        } else if (a == u"--jpk") {
            known = value(jpkFile);
        } else if (a == u"-o" || a == u"--output") {
            known = outputGiven = value(output);
        } else if (a == u"--yes" || a == u"-y") {
            yes = true;
        } else if (a == u"--validate") {
            validate = true;
        } else if (a == u"--schemas") {
            known = value(schemasDir);
        } else if (a == u"--offline") {
            offline = true;
        } else if (a.startsWith(u"-")) {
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
    bool anySeparate = false;
    for (const auto& b : separate)
        anySeparate |= !b.file.isEmpty();
    if (!jpkFile.isEmpty() && (!commonFile.isEmpty() || anySeparate))
        return usage(QStringLiteral("Opcji --jpk nie łączy się z plikami importu"));
    if (jpkFile.isEmpty() && commonFile.isEmpty() && !anySeparate)
        return usage(QStringLiteral("Nie podano pliku z danymi"));

    Workspace ws;
    SettingsFile settings;
    if (!loadSession(ws, settings, CommandLine{}, settingsPath)) {
        err() << "Nie można odczytać pliku ustawień \"" << settingsPath << "\"\n";
        err().flush();
        return Failed;
    }

    CliPrompter prompter(yes);
    NullProgress progress;
    bool read = true;
    if (!jpkFile.isEmpty()) {
        read = jpk::loadJpk(ws, prompter, jpkFile) == jpk::LoadStatus::Loaded;
    } else {
        for (const auto& b : separate)
            if (!b.file.isEmpty() && !ws.checked(QString::fromLatin1(b.setting)))
                return usage(QStringLiteral("Ustawienia nie przewidują osobnego pliku dla opcji %1")
                                 .arg(QString::fromLatin1(b.option)));
        const bool anyCommon = ws.checked(QStringLiteral("rb_nag_WspolnyPlik")) ||
                               ws.checked(QStringLiteral("rb_ZOiS_WspolnyPlik")) ||
                               ws.checked(QStringLiteral("rb_DZ_WspolnyPlik")) ||
                               ws.checked(QStringLiteral("rb_KZ_WspolnyPlik"));
        if (!commonFile.isEmpty() && !anyCommon)
            return usage(QStringLiteral("Ustawienia nie przewidują wspólnego pliku dla żadnego bloku"));
        if (!commonFile.isEmpty()) {
            read = ImportujWszystko(ws, prompter, progress, commonFile) && read;
        } else if (anyCommon) {
            err() << "Nie podano wspólnego pliku, a ustawienia przewidują go dla części bloków\n";
            read = false;
        }
        for (const auto& b : separate) {
            if (!b.file.isEmpty()) {
                read = b.run(ws, prompter, progress, b.file) && read;
            } else if (ws.checked(QString::fromLatin1(b.setting))) {
                err() << "Nie podano pliku dla opcji " << b.option << ", a ustawienia przewidują go\n";
                read = false;
            }
        }
    }
    // Books read only in part are not written: the file would look complete.
    if (!read) {
        err() << "Dane nie zostały wczytane w całości - plik JPK nie został utworzony.\n";
        err().flush();
        return Failed;
    }

    if (outputGiven)
        ws.setText(QStringLiteral("fn_JPK"), output);
    if (validate)
        ws.setChecked(QStringLiteral("chb_Weryfikuj"), true);
    jpk::GenerateOptions options;
    schema::ValidationOptions validation;
    validation.schemasDir = schemasDir;
    validation.allowNetwork = !offline;
    options.verify = [&](const QString& fileName) { return schema::WeryfikujPlikJPK(fileName, prompter, validation); };
    const jpk::GenerateStatus status = jpk::generateJpk(ws, prompter, progress, options);
    err().flush();
    if (status == jpk::GenerateStatus::NoFileName)
        err() << "Brak nazwy pliku wynikowego (fn_JPK w ustawieniach albo -o).\n";
    if (status == jpk::GenerateStatus::Written) {
        out() << ws.text(QStringLiteral("fn_JPK")) << "\n";
        out().flush();
        return Ok;
    }
    err().flush();
    return Failed;
}

} // namespace tabulo::cli
