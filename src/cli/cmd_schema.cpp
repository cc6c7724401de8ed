#include "cliprompter.h"
#include "commands.h"
#include "core/session.h"
#include "jpk/jpktemplate.h"
#include "options.h"
#include "schema/schemaview.h"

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
        err() << "Błędne wywołanie: " << *bad << "\nUżycie: tabulo-cli schema [--schemas KATALOG] [--show]\n";
        err().flush();
        return Usage;
    }
    if (dir.isEmpty())
        dir = programDir();

    CliPrompter prompter;
    QString lastStatus;
    auto observer = [&lastStatus](schema::PobieranieHttp& w) { lastStatus = w.Label_Progress; };
    if (!show) {
        const bool ok = schema::schemaFileCheck(dir, jpk::templateText(), prompter, observer);
        if (ok)
            out() << schema::schemaViewPlaceholder(dir).section(QStringLiteral(": "), 1) << '\n';
        return ok ? Ok : Failed;
    }
    QString view = schema::schemaViewPlaceholder(dir);
    const bool ok = schema::wczytajSchemat(dir, jpk::templateText(), prompter, view, observer);
    out() << view << '\n';
    return ok ? Ok : Failed;
}

} // namespace tabulo::cli
