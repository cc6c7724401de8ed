#include "cliprompter.h"
#include "commands.h"
#include "core/session.h"
#include "jpk/jpktemplate.h"
#include "schema/schemaview.h"

namespace tabulo::cli {

// schema [--schemas DIR] [--show]
int runSchema(const QStringList& args)
{
    QString dir;
    bool show = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        if (a == u"--schemas" && i + 1 < args.size()) {
            dir = args.at(++i);
        } else if (a == u"--show") {
            show = true;
        } else {
            err() << "Błędne wywołanie: " << a << "\nUżycie: tabulo-cli schema [--schemas KATALOG] [--show]\n";
            err().flush();
            return Usage;
        }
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
