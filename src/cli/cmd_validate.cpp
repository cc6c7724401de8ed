#include "cliprompter.h"
#include "commands.h"
#include "core/error.h"
#include "schema/validator.h"

namespace tabulo::cli {

// validate FILE.xml [--method ixmldom|msxml6] [--schema XSD] [--namespace NS] [--schemas DIR] [--offline]
int runValidate(const QStringList& args)
{
    QString file;
    QString method = QStringLiteral("ixmldom");
    QString schemaXsd;
    QString nameSpace;
    bool schemaGiven = false;
    bool namespaceGiven = false;
    schema::ValidationOptions options;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        auto next = [&](QString& target) {
            if (i + 1 >= args.size())
                return false;
            target = args.at(++i);
            return true;
        };
        bool ok = true;
        if (a == u"--method")
            ok = next(method) && (method == u"ixmldom" || method == u"msxml6");
        else if (a == u"--schema")
            ok = schemaGiven = next(schemaXsd);
        else if (a == u"--namespace")
            ok = namespaceGiven = next(nameSpace);
        else if (a == u"--schemas")
            ok = next(options.schemasDir);
        else if (a == u"--offline")
            options.allowNetwork = false;
        else if (a.startsWith(u"--") || !file.isEmpty())
            ok = false;
        else
            file = a;
        if (!ok) {
            err() << "Błędne wywołanie: " << a << "\nUżycie: tabulo-cli validate PLIK.xml [--method ixmldom|msxml6] "
                  << "[--schema XSD] [--namespace NS] [--schemas KATALOG] [--offline]\n";
            err().flush();
            return Usage;
        }
    }
    if (file.isEmpty()) {
        err() << "Brak nazwy pliku XML.\n";
        err().flush();
        return Usage;
    }

    CliPrompter prompter;
    // Without inputs of its own the file is checked as the main window checks a JPK_KR file.
    if (method == u"ixmldom" && !schemaGiven && !namespaceGiven)
        return schema::WeryfikujPlikJPK(file, prompter, options) ? Ok : Failed;

    schema::WalidatorXML walidator(prompter, options);
    walidator.inputs.xmlFile = file;
    walidator.inputs.schemaXsd = schemaXsd;
    walidator.inputs.nameSpace = nameSpace;
    walidator.inputs.getFromXml = false;
    walidator.inputs.ixmldom = method == u"ixmldom";
    walidator.inputs.msxml6 = !walidator.inputs.ixmldom;
    try {
        const bool valid = walidator.inputs.ixmldom ? walidator.Weryfikacja2() : walidator.Weryfikacja1();
        return valid ? Ok : Failed;
    } catch (const TabuloError& e) {
        prompter.error(e.message());
        return Failed;
    }
}

} // namespace tabulo::cli
