/*
 * Turns XML text into an indented view and checks whether a file is an XSD schema. wczytajSchemat
 * ties the steps together: it picks the bytes from a local file or the built-in set, lets
 * schemaFileCheck supply the file when neither is at hand, decodes them and passes them to
 * formatXmlText. That function parses with libxml2 and puts the declaration from declarationOf in
 * front of the serialized body. The functions keep no state between calls.
 */
#include "schemaview.h"

#include "xmlsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <libxml/xmlsave.h>

namespace tabulo::schema {

namespace {

// The declaration as the text gives it: its values are kept, the rest is written anew.
QString declarationOf(const QString& text)
{
    static const QRegularExpression decl(QStringLiteral("^\\s*<\\?xml\\s([^?]*)\\?>"));
    const auto m = decl.match(text);
    if (!m.hasMatch())
        return {};
    QString out = QStringLiteral("<?xml");
    for (const char* name : {"version", "encoding", "standalone"}) {
        // The value sits in group 2 or group 3 depending on the quote used, and the other group is
        // empty, so joining them gives the value either way: version='1.0' comes out as
        // version="1.0".
        const QRegularExpression attr(QStringLiteral("\\b%1\\s*=\\s*(\"([^\"]*)\"|'([^']*)')").arg(QLatin1String(name)));
        const auto a = attr.match(m.captured(1));
        if (a.hasMatch())
            out += QStringLiteral(" %1=\"%2\"").arg(QLatin1String(name), a.captured(2) + a.captured(3));
    }
    return out + QStringLiteral("?>\n");
}

} // namespace

FormattedXml formatXmlText(const QString& text)
{
    FormattedXml result;
    // Set before parsing, so that each failure below returns the text as it was given.
    result.text = text;
    XmlErrorCollector errors;
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (ctxt == nullptr) {
        result.error = QStringLiteral("Za mało pamięci");
        return result;
    }
    // The text is already decoded: its declared encoding must not decode it again.
    const QByteArray utf8 = text.toUtf8();
    xmlDocPtr doc = xmlCtxtReadMemory(ctxt, utf8.constData(), static_cast<int>(utf8.size()), nullptr, "UTF-8",
                                      kSafeParseOptions | XML_PARSE_NOBLANKS | XML_PARSE_IGNORE_ENC);
    const bool wellFormed = ctxt->wellFormed != 0;
    xmlFreeParserCtxt(ctxt);
    // An error in the collector rejects the text even when the parser still calls it well-formed,
    // as with an undeclared namespace prefix. A tree may therefore exist here and has to be freed.
    if (doc == nullptr || !wellFormed || errors.first.isSet()) {
        if (doc != nullptr)
            xmlFreeDoc(doc);
        XmlError e = errors.first;
        if (!e.isSet())
            e.reason = QStringLiteral("Dokument XML nie jest poprawny");
        result.error = e.parserText();
        return result;
    }
    xmlBufferPtr buffer = xmlBufferCreate();
    xmlSaveCtxtPtr save = xmlSaveToBuffer(buffer, "UTF-8", XML_SAVE_FORMAT | XML_SAVE_NO_DECL);
    xmlSaveDoc(save, doc);
    // Closing flushes the pending output, so the buffer is complete only after this line and must
    // not be read before it.
    xmlSaveClose(save);
    QString body = QString::fromUtf8(reinterpret_cast<const char*>(xmlBufferContent(buffer)), xmlBufferLength(buffer));
    xmlBufferFree(buffer);
    xmlFreeDoc(doc);
    result.ok = true;
    result.text = declarationOf(text) + body;
    return result;
}

QString schemaViewPlaceholder(const QString& dir)
{
    return QStringLiteral("Wczytaj dane z pliku: %1").arg(QDir::toNativeSeparators(QDir(dir).filePath(kSchemaFileName)));
}

QString schemaFileFault(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    if (file.size() == 0)
        return QStringLiteral("plik jest pusty");
    // Our own streaming reader: no DTD is loaded and no entity resolved.
    QXmlStreamReader xml(&file);
    bool root = false;
    // The first start element decides whether this is a schema, but reading goes on to the end so
    // that a syntax error further down is found too. A wrong root returns at once.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || root)
            continue;
        root = true;
        if (xml.namespaceUri() != u"http://www.w3.org/2001/XMLSchema" || xml.name() != u"schema")
            return QStringLiteral("element główny <%1> nie jest schematem XSD").arg(xml.qualifiedName());
    }
    if (xml.hasError())
        return QStringLiteral("%1 (wiersz %2)").arg(xml.errorString()).arg(xml.lineNumber());
    if (!root)
        return QStringLiteral("brak elementu głównego");
    return {};
}

const OfficialSchema* builtInSchemaOf(const QString& templateText)
{
    return officialSchemaAt(AdresSchematu(templateText));
}

bool wczytajSchemat(const QString& dir, const QString& templateText, Prompter& prompter, QString& view,
                    const std::function<void(PobieranieHttp&)>& observer, int timeoutMs)
{
    // A schema file the user put beside the program is shown as it is; without one, the
    // program's own copy of the official schema needs no download.
    const QString local = QDir(dir).filePath(kSchemaFileName);
    // Stays null when a local file exists or no built-in copy matches; that null, and not mere
    // emptiness, sends control to the file branch below.
    QByteArray bytes;
    if (const OfficialSchema* builtIn = builtInSchemaOf(templateText); builtIn && !QFileInfo::exists(local))
        bytes = builtIn->builtInBytes();
    if (bytes.isNull()) {
        if (!schemaFileCheck(dir, templateText, prompter, observer, timeoutMs))
            return false;
        QFile file(local);
        if (!file.open(QIODevice::ReadOnly)) {
            prompter.error(file.errorString());
            return false;
        }
        bytes = file.readAll();
    }
    QStringDecoder decoder(QStringDecoder::Utf8); // skips a byte-order mark
    // The view is filled before formatting, so after a parser error it shows the raw text. The
    // earlier failures return with the view untouched.
    view = decoder(bytes);
    const FormattedXml formatted = formatXmlText(view);
    if (!formatted.ok) {
        prompter.error(formatted.error);
        return false;
    }
    view = formatted.text;
    return true;
}

} // namespace tabulo::schema
