#include "cliprompter.h"
#include "commands.h"
#include "core/session.h"
#include "jpk/jpktemplate.h"
#include "options.h"
#include "schema/schemaview.h"

#include <QDir>
#include <QFileInfo>

namespace tabulo::cli {

// schema [--schemas DIR] [--show]
int runSchema(const QStringList& args)
{
    QString dir;
    bool show = false;
    Options options;
    options.value({"--schemas"}, &dir);
    options.flag({"--show"}, &show);
    if (const auto bad = options.parse(args)) {
        return usage("schema", QStringLiteral("Błędne wywołanie: ") + *bad);
    }
    if (dir.isEmpty())
        dir = dataDir();

    CliPrompter prompter;
    if (!show) {
        // Without a schema file of the user's, the program's own copy of the official schema is
        // the one the commands use: nothing to download.
        const schema::OfficialSchema* builtIn = schema::builtInSchemaOf(jpk::templateText());
        if (builtIn != nullptr && !QFileInfo::exists(QDir(dir).filePath(schema::kSchemaFileName))) {
            out() << "Schemat wbudowany w program: " << builtIn->fileName << " ("
                  << schema::AdresSchematu(jpk::templateText()) << ")\n";
            return Ok;
        }
        if (!schema::schemaFileCheck(dir, jpk::templateText(), prompter))
            return Failed;
        // A file of that name is not yet a schema: a broken one is reported, not passed off as present.
        const QString local = schema::schemaViewPlaceholder(dir).section(QStringLiteral(": "), 1);
        if (const QString fault = schema::schemaFileFault(QDir(dir).filePath(schema::kSchemaFileName));
            !fault.isEmpty()) {
            err() << "Plik schematu " << local << " jest uszkodzony: " << fault << '\n';
            err().flush();
            return Failed;
        }
        out() << local << '\n';
        return Ok;
    }
    QString view = schema::schemaViewPlaceholder(dir);
    const bool ok = schema::wczytajSchemat(dir, jpk::templateText(), prompter, view);
    out() << view << '\n';
    return ok ? Ok : Failed;
}

} // namespace tabulo::cli
