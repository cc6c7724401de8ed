#include "cliprompter.h"
#include "commands.h"
#include "core/error.h"
#include "options.h"
#include "schema/validator.h"

#include <QFile>
#include <QTemporaryFile>

namespace tabulo::cli {

// Follows a verdict, so that a file checked against a schema of its own choosing shows it, and
// a verdict that says nothing about the official schema of a JPK_KR file does not pass for one.
void nameSchema(const schema::SchemaUsed& used)
{
    if (!used.prepared)
        return;
    if (used.schemaXsd.isEmpty()) {
        err() << "Sprawdzono bez schematu XSD (tylko poprawność budowy XML)\n";
    } else {
        QStringList notes;
        if (!used.nameSpace.isEmpty())
            notes << QStringLiteral("przestrzeń nazw: ") + used.nameSpace;
        if (used.builtIn())
            notes << QStringLiteral("schemat wbudowany w program");
        err() << "Sprawdzono ze schematem: " << used.schemaXsd;
        if (!notes.isEmpty())
            err() << " (" << notes.join(QStringLiteral("; ")) << ")";
        err() << "\n";
    }
    if (const schema::OfficialDocument* document = used.document(); document == nullptr) {
        const QString root = QStringLiteral("<%1>").arg(used.rootName);
        err() << "Uwaga: plik nie jest dokumentem JPK_KR ("
              << (used.rootNamespace.isEmpty()
                      ? QStringLiteral("element główny %1 bez przestrzeni nazw").arg(root)
                      : QStringLiteral("element główny %1 w przestrzeni nazw %2").arg(root, used.rootNamespace))
              << ")\n";
    } else if (used.loaded && !used.official()) {
        err() << "Uwaga: sprawdzono ze schematem innym niż urzędowy (" << used.schemaXsd << "; urzędowy schemat "
              << document->name << ": " << document->mainFile << ")\n";
    }
    err().flush();
}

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
    bool offline = false;
    Options parsed;
    parsed.value({"--method"}, &method);
    parsed.value({"--schema"}, &schemaXsd, &schemaGiven);
    parsed.value({"--namespace"}, &nameSpace, &namespaceGiven);
    parsed.value({"--schemas"}, &options.schemasDir);
    parsed.flag({"--offline"}, &offline);
    parsed.positional(&file);
    auto bad = parsed.parse(args);
    if (!bad && method != u"ixmldom" && method != u"msxml6")
        bad = method;
    if (bad) {
        return usage("validate", QStringLiteral("Błędne wywołanie: ") + *bad);
    }
    options.allowNetwork = !offline;
    if (file.isEmpty()) {
        err() << "Brak nazwy pliku XML.\n";
        err().flush();
        return Usage;
    }

    // The check reads the document more than once: the standard input is kept in a file first.
    QTemporaryFile spooled;
    if (file == kStandardInput) {
        QFile in;
        if (!spooled.open() || !in.open(stdin, QIODevice::ReadOnly)) {
            err() << "Nie można przechować standardowego wejścia: " << spooled.errorString() << "\n";
            err().flush();
            return Failed;
        }
        for (QByteArray chunk; !(chunk = in.read(1 << 20)).isEmpty();)
            spooled.write(chunk);
        spooled.flush();
        file = spooled.fileName();
    }

    CliPrompter prompter;
    // Without inputs of its own the file is checked as the main window checks a JPK_KR file.
    if (method == u"ixmldom" && !schemaGiven && !namespaceGiven) {
        schema::SchemaUsed used;
        const bool valid = schema::WeryfikujPlikJPK(file, prompter, options, &used);
        nameSchema(used);
        return valid ? Ok : Failed;
    }

    // What the command line names wins over what the file declares.
    schema::WalidatorXML walidator(prompter, options);
    walidator.inputs.xmlFile = file;
    walidator.inputs.schemaXsd = schemaXsd;
    walidator.inputs.nameSpace = nameSpace;
    walidator.inputs.getFromXml = false;
    walidator.keepGiven = true;
    walidator.inputs.ixmldom = method == u"ixmldom";
    walidator.inputs.msxml6 = !walidator.inputs.ixmldom;
    try {
        const bool valid = walidator.inputs.ixmldom ? walidator.Weryfikacja2() : walidator.Weryfikacja1();
        nameSchema(walidator.schemaUsed());
        return valid ? Ok : Failed;
    } catch (const TabuloError& e) {
        prompter.error(e.message());
        return Failed;
    }
}

} // namespace tabulo::cli
