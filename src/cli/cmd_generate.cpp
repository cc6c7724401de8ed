#include "cliprompter.h"
#include "commands.h"
#include "importfiles.h"
#include "jpk/writer.h"
#include "options.h"
#include "schema/validator.h"

namespace tabulo::cli {

namespace {

int usage(const QString& text) { return cli::usage("generate", text); }

} // namespace

// generate: the settings as at the program's start, the import of the data (or the load of a
// JPK_KR file), then the generate command.
int runGenerate(const QStringList& args)
{
    ImportFiles files;
    QString settingsPath, jpkFile, output, schemasDir;
    bool yes = false, validate = false, outputGiven = false, offline = false;
    Options options;
    options.value({"--settings"}, &settingsPath);
    options.input({"--jpk"}, &jpkFile);
    options.value({"-o", "--output"}, &output, &outputGiven);
    options.flag({"--yes", "-y"}, &yes);
    options.flag({"--validate"}, &validate);
    options.value({"--schemas"}, &schemasDir);
    options.flag({"--offline"}, &offline);
    bool check = false, yesErrors = false;
    options.flag({"--check"}, &check);
    options.flag({"--yes-errors"}, &yesErrors);
    options.positional(&files.common);
    files.declare(options);
    if (const auto bad = options.parse(args))
        return usage(QStringLiteral("Nieznany lub niepełny argument: %1").arg(*bad));
    if (settingsPath.isEmpty())
        return usage(QStringLiteral("Brak opcji --settings"));
    if (const int rc = outputGiven ? checkOutputOption(output) : Ok; rc != Ok)
        return rc;
    const bool importFiles = files.any();
    if (!jpkFile.isEmpty() && importFiles)
        return usage(QStringLiteral("Opcji --jpk nie łączy się z plikami importu"));
    if (jpkFile.isEmpty() && !importFiles)
        return usage(QStringLiteral("Nie podano pliku z danymi"));

    Workspace ws(settingsFileDocument(settingsPath));
    SettingsFile settings;
    if (const int rc = openSettings(ws, settings, settingsPath); rc != Ok)
        return rc;

    CliPrompter prompter(yes);
    NullProgress progress;
    bool read = false;
    QString why;
    if (const int rc = readBooks(ws, files, jpkFile, prompter, progress, read, why); rc != Ok)
        return why.isEmpty() ? rc : usage(why);
    // Books read only in part are not written: the file would look complete.
    if (!read) {
        err() << "Dane nie zostały wczytane w całości - plik JPK nie został utworzony.\n";
        err().flush();
        return Failed;
    }
    // --yes-errors alone also checks: the findings are printed, the file written.
    if ((check || yesErrors) && !checkBeforeWriting(ws, yesErrors))
        return Failed;

    if (outputGiven)
        ws.setText(QStringLiteral("fn_JPK"), output);
    if (validate)
        ws.setChecked(QStringLiteral("chb_Weryfikuj"), true);
    schema::ValidationOptions validation;
    validation.schemasDir = schemasDir;
    validation.allowNetwork = !offline;
    jpk::GenerateOptions generate;
    generate.verify = [&](const QString& fileName) {
        schema::SchemaUsed used;
        const bool valid = schema::WeryfikujPlikJPK(fileName, prompter, validation, &used);
        nameSchema(used);
        return valid;
    };
    const jpk::GenerateStatus status = jpk::generateJpk(ws, prompter, progress, generate);
    if (status == jpk::GenerateStatus::NoFileName)
        err() << "Brak nazwy pliku wynikowego (fn_JPK w ustawieniach albo -o).\n";
    else if (status == jpk::GenerateStatus::NotReplaced)
        err() << "Plik " << ws.text(QStringLiteral("fn_JPK")) << " już istnieje i nie został zastąpiony; "
              << "opcja --yes zastępuje istniejący plik.\n";
    err().flush();
    if (status != jpk::GenerateStatus::Written)
        return Failed;
    out() << ws.text(QStringLiteral("fn_JPK")) << "\n";
    out().flush();
    return Ok;
}

} // namespace tabulo::cli
