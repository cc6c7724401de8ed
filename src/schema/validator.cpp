/*
 * Validates an XML file against an XSD schema in two streaming passes, without building a tree of
 * the document. WczytajXML makes the first pass: it finds the block that identifies the document
 * and settles the namespace and schema address in inputs. Weryfikacja1 and Weryfikacja2 start with
 * it, then load the schema through a SchemaStore and run validateFile, where TextGatherer sits
 * between the parser and the schema check. Results go to the prompter, while stage, busy and
 * inputs are announced through the changed callback. schemaUsed reports on the latest run, so it
 * has to be called after one.
 */
#include "validator.h"

#include "core/error.h"
#include "core/filewrite.h"
#include "core/session.h"
#include "core/settingkeys.h"
#include "httpdownload.h"
#include "xmlsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <array>
#include <cstring>
#include <string>

#include <libxml/SAX2.h>
#include <libxml/xmlschemas.h>

namespace tabulo::schema {

namespace {

// The order is a priority: a lower index wins wherever it stands in the document. scanElement and
// blockNames both depend on it.
constexpr std::array<const char*, 7> kBlockNames
    = {"Deklaracja", "ZgloszenieZaw", "ZgloszenieRej", "ZgloszenieNIP", "Dokument", "Wniosek", "JPK"};
constexpr const char* kXsiNamespace = "http://www.w3.org/2001/XMLSchema-instance";

QString fromXml(const xmlChar* text) { return QString::fromUtf8(reinterpret_cast<const char*>(text)); }
// For attribute values, which the SAX2 interface hands over as a begin and end pointer into its
// buffer, without a terminating zero.
QString fromXml(const xmlChar* begin, const xmlChar* end)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(begin), end - begin);
}
// A null first argument compares as different, so elements and attributes without a prefix or
// namespace need no test of their own.
bool same(const xmlChar* a, const char* b) { return a != nullptr && std::strcmp(reinterpret_cast<const char*>(a), b) == 0; }

// What one streaming pass over the document learns for the preparation.
struct Scan
{
    // Set before the parse. When true, the root element is the block whatever its name, and
    // kBlockNames is not consulted.
    bool noDek = false;
    int best = static_cast<int>(kBlockNames.size()); // index of the block name found so far
    bool rootSeen = false;
    QString rootName;
    QString rootNamespace;
    bool doctypeSeen = false;
    QString doctypeSystemId;
    QString rootSchemaLocation;
    QString rootNoNamespaceSchemaLocation;
    ValidationBlock block;
};

void scanDoctype(void* ctx, const xmlChar* /*name*/, const xmlChar* /*externalId*/, const xmlChar* systemId)
{
    auto* s = static_cast<Scan*>(ctx);
    if (s->doctypeSeen)
        return;
    s->doctypeSeen = true;
    if (systemId != nullptr)
        s->doctypeSystemId = fromXml(systemId);
}

// Libxml2 passes five pointers per attribute (local name, prefix, namespace, value begin, value
// end) and two per namespace declaration (prefix, address), hence the 5 * i and 2 * i below. Root
// details are recorded once; the block can be replaced later by an element whose name ranks
// higher.
void scanElement(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri, int nbNamespaces,
                 const xmlChar** namespaces, int nbAttributes, int /*nbDefaulted*/, const xmlChar** attributes)
{
    auto* s = static_cast<Scan*>(ctx);
    const bool root = !s->rootSeen;
    s->rootSeen = true;
    if (root) {
        s->rootName = fromXml(localname);
        s->rootNamespace = uri != nullptr ? fromXml(uri) : QString();
        for (int i = 0; i < nbAttributes; ++i) {
            const xmlChar** a = attributes + 5 * i;
            if (!same(a[2], kXsiNamespace))
                continue;
            if (same(a[0], "schemaLocation"))
                s->rootSchemaLocation = fromXml(a[3], a[4]);
            else if (same(a[0], "noNamespaceSchemaLocation"))
                s->rootNoNamespaceSchemaLocation = fromXml(a[3], a[4]);
        }
    }
    // The block names hold no prefix, so the name test compares the local name. Each name is
    // sought through the whole document before the next, so only earlier names still count.
    int match = -1;
    if (s->noDek) {
        if (root)
            match = 0;
    } else {
        // The bound shrinks with each hit. With a JPK root, best goes from 7 to 6; a Deklaracja
        // inside it then lowers best to 0 and becomes the block. A second Deklaracja finds no
        // index below 0, so the first element of a given name stays.
        for (int i = 0; i < s->best; ++i)
            if (same(localname, kBlockNames[static_cast<size_t>(i)])) {
                match = i;
                break;
            }
    }
    if (match < 0)
        return;
    s->best = match;
    ValidationBlock& b = s->block;
    // Clears what an earlier, lower-ranking block left, so its schema locations cannot mix with
    // those of the new one.
    b = ValidationBlock();
    b.found = true;
    b.qualifiedName = prefix != nullptr ? fromXml(prefix) + u':' + fromXml(localname) : fromXml(localname);
    b.namespaceUri = uri != nullptr ? fromXml(uri) : QString();
    // Sees just the declarations written on this element; a tns prefix inherited from an ancestor
    // leaves the field empty.
    for (int i = 0; i < nbNamespaces; ++i)
        if (same(namespaces[2 * i], "tns"))
            b.tns = fromXml(namespaces[2 * i + 1]);
    for (int i = 0; i < nbAttributes; ++i) {
        const xmlChar** a = attributes + 5 * i;
        // Here the prefix must literally be "xsi", whereas the root's locations above are
        // recognised by namespace address.
        if (!same(a[1], "xsi"))
            continue;
        if (same(a[0], "noNamespaceSchemaLocation"))
            b.noNamespaceSchemaLocation = fromXml(a[3], a[4]);
        else if (same(a[0], "schemaLocation"))
            b.schemaLocation = fromXml(a[3], a[4]);
    }
}

struct ParseOutcome
{
    // False means the parser could not be created for the file, and error then holds that reason.
    // Callers test it before ok, to tell an unreadable file from an invalid one.
    bool opened = false;
    bool ok = false;
    XmlError error; ///< the first error, or the reason the file could not be opened
};

// One streaming parse of the file with the given handlers; no DOM is built.
ParseOutcome parseFile(const QString& fileName, xmlSAXHandler* sax, void* user)
{
    ParseOutcome out;
    XmlErrorCollector errors;
    QString openError;
    xmlParserCtxtPtr ctxt = createFileParser(fileName, sax, user, openError);
    if (ctxt == nullptr) {
        out.error.reason = openError;
        return out;
    }
    out.opened = true;
    xmlParseDocument(ctxt);
    const bool wellFormed = ctxt->wellFormed != 0;
    // Freeing the parser context does not free a document attached to it, so this has to come
    // first.
    if (ctxt->myDoc != nullptr)
        xmlFreeDoc(ctxt->myDoc);
    xmlFreeParserCtxt(ctxt);
    out.ok = wellFormed && !errors.first.isSet();
    out.error = errors.first;
    // Gives callers a reason to show when parsing failed without a collected error.
    if (!out.ok && !out.error.isSet())
        out.error.reason = QStringLiteral("Dokument XML nie jest poprawny");
    return out;
}

// The parser hands text on in pieces of a few hundred bytes, and the schema check appends each
// piece to the text before it: one long text would cost its square. The pieces are gathered
// here and handed on at once, before the next tag; comments and processing instructions inside
// a text do not split it (the check joins the text around them anyway).
struct TextGatherer
{
    xmlSAXHandler front{};         // what the parser calls
    // Points at the empty tail handler at first; xmlSchemaSAXPlug then replaces it with the schema
    // check's own table.
    xmlSAXHandlerPtr next{};       // the schema check's handlers
    // Also given to the parser as its user data, so the ctx that the handlers below receive is
    // already the one to pass on.
    void* nextUser = nullptr;
    std::string text;

    // The handlers are plain function pointers and their ctx belongs to the schema check, so this
    // is how they reach the gatherer. One per thread: validations may run in parallel on different
    // threads, but not nested on the same one.
    static thread_local TextGatherer* current;

    // Empty text causes no call. A text of 2.5 * 2^30 bytes goes out in three calls: two of 2^30
    // bytes and one of 2^29.
    void flush()
    {
        // In parts that fit an int; each is one append in the check.
        for (size_t at = 0; at < text.size();) {
            const size_t n = std::min<size_t>(text.size() - at, size_t{1} << 30);
            next->characters(nextUser, reinterpret_cast<const xmlChar*>(text.data() + at), static_cast<int>(n));
            at += n;
        }
        text.clear();
    }

    // Must run after the plug has set next. Starting from a full copy keeps the callbacks not
    // replaced here going straight to the schema check.
    void install()
    {
        front = *next;
        front.characters = [](void*, const xmlChar* ch, int len) {
            current->text.append(reinterpret_cast<const char*>(ch), static_cast<size_t>(len));
        };
        front.startElementNs = [](void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri,
                                  int nbNamespaces, const xmlChar** namespaces, int nbAttributes, int nbDefaulted,
                                  const xmlChar** attributes) {
            // The gathered text goes first because it precedes this tag in the document; the other
            // way round, the check would assign it to the wrong element. The handlers below keep
            // the same order.
            current->flush();
            if (current->next->startElementNs)
                current->next->startElementNs(ctx, localname, prefix, uri, nbNamespaces, namespaces, nbAttributes,
                                              nbDefaulted, attributes);
        };
        front.endElementNs = [](void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri) {
            current->flush();
            if (current->next->endElementNs)
                current->next->endElementNs(ctx, localname, prefix, uri);
        };
        front.cdataBlock = [](void* ctx, const xmlChar* value, int len) {
            current->flush();
            if (current->next->cdataBlock)
                current->next->cdataBlock(ctx, value, len);
        };
        front.ignorableWhitespace = [](void* ctx, const xmlChar* ch, int len) {
            current->flush();
            if (current->next->ignorableWhitespace)
                current->next->ignorableWhitespace(ctx, ch, len);
        };
        front.endDocument = [](void* ctx) {
            current->flush();
            if (current->next->endDocument)
                current->next->endDocument(ctx);
        };
    }
};

thread_local TextGatherer* TextGatherer::current = nullptr;

// Gives the schema check a line for its errors. ctx is the parser context set by
// xmlSchemaValidateSetLocator; the file name is left null, and 0 signals success.
int streamLocator(void* ctx, const char** file, unsigned long* line)
{
    if (file)
        *file = nullptr;
    if (line)
        *line = static_cast<unsigned long>(xmlSAX2GetLineNumber(ctx));
    return 0;
}

// One streaming validation of the file against a schema; stops at the first error.
ParseOutcome validateFile(const QString& fileName, _xmlSchema* schema)
{
    ParseOutcome out;
    XmlErrorCollector errors;
    xmlSchemaValidCtxtPtr vctxt = xmlSchemaNewValidCtxt(schema);
    if (vctxt == nullptr) {
        out.error.reason = QStringLiteral("Za mało pamięci");
        return out;
    }
    xmlSchemaSetValidStructuredErrors(vctxt, &XmlErrorCollector::handler, &errors);

    // The check sits between the parser and an empty handler; the gatherer sits in front of it.
    xmlSAXHandler tail;
    std::memset(&tail, 0, sizeof tail);
    // Marks the table as a SAX2 handler, which xmlSchemaSAXPlug requires of a handler it is to
    // wrap.
    tail.initialized = XML_SAX2_MAGIC;
    TextGatherer gatherer;
    gatherer.next = &tail;
    // Receives the addresses of both fields because it swaps in its own handler table and user
    // data, and keeps the old ones to restore on unplugging.
    xmlSchemaSAXPlugPtr plug = xmlSchemaSAXPlug(vctxt, &gatherer.next, &gatherer.nextUser);
    if (plug == nullptr) {
        xmlSchemaFreeValidCtxt(vctxt);
        out.error.reason = QStringLiteral("Za mało pamięci");
        return out;
    }
    gatherer.install();

    QString openError;
    // The parser works with gatherer.front and the schema check's data, so the gatherer, plug and
    // validation context must all stay alive until parsing is over.
    xmlParserCtxtPtr ctxt = createFileParser(fileName, &gatherer.front, gatherer.nextUser, openError);
    if (ctxt == nullptr) {
        xmlSchemaSAXUnplug(plug);
        xmlSchemaFreeValidCtxt(vctxt);
        out.error.reason = openError;
        return out;
    }
    out.opened = true;
    ctxt->linenumbers = 1;
    xmlSchemaValidateSetLocator(vctxt, &streamLocator, ctxt);
    // Only the first error is reported, so the rest of a large file need not be read.
    errors.onFirst = [ctxt] { xmlStopParser(ctxt); };
    // Set just around the parse, the one time the handlers run, so no pointer to this local object
    // outlives the function.
    TextGatherer::current = &gatherer;
    xmlParseDocument(ctxt);
    TextGatherer::current = nullptr;
    // The callback captures ctxt, which is freed below; dropping it prevents a late error from
    // reaching a dead parser.
    errors.onFirst = nullptr;
    const bool wellFormed = ctxt->wellFormed != 0;
    // The plug refers to the validation context, so it is removed before that context is freed.
    // The validity flag is read in between, while the context still exists.
    xmlSchemaSAXUnplug(plug);
    const bool valid = xmlSchemaIsValid(vctxt) == 1;
    xmlSchemaFreeValidCtxt(vctxt);
    if (ctxt->myDoc != nullptr)
        xmlFreeDoc(ctxt->myDoc);
    xmlFreeParserCtxt(ctxt);
    // Well-formedness, schema validity and an empty collector are separate conditions, and success
    // needs all three.
    out.ok = wellFormed && valid && !errors.first.isSet();
    out.error = errors.first;
    if (!out.ok && !out.error.isSet())
        out.error.reason = QStringLiteral("Dokument XML nie jest zgodny ze schematem");
    return out;
}

// The reason of a validation error with the line it was found on.
QString reasonOf(const XmlError& e)
{
    return e.line > 0 ? e.reason + QStringLiteral("\r\nLine: ") + QString::number(e.line) : e.reason;
}

// An ASCII-only test, used to walk back from ".xsd" to the start of an address; a blank or a
// quote, for instance, ends that walk.
bool isLocationChar(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'.' || u == u'/' || u == u':' || u == u'\\' || (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z')
        || (u >= u'a' && u <= u'z');
}

// Settings keys of the validator, stored under "Form1\".
const QString kForm = QStringLiteral("Form1");

} // namespace

// Drops the first token and the blanks after it, since schemaLocation pairs a namespace with an
// address: "urn:a  x.xsd" gives "x.xsd". Characters up to code 32 count as blanks, so tabs and
// line breaks separate as well. A value without one, such as a lone address, is returned whole.
QString cutDeclaredReference(const QString& value)
{
    for (qsizetype i = 0; i < value.size(); ++i)
        if (value.at(i).unicode() <= 32) {
            QString rest = value.mid(i + 1);
            qsizetype j = 0;
            while (j < rest.size() && rest.at(j).unicode() <= 32)
                ++j;
            return rest.mid(j);
        }
    return value;
}

// Cuts behind the first ".xsd" in whatever case, then in front of the address. For "urn:a
// dir/x.xsd more", p is 11 and 15 characters remain; the walk back stops at the blank at index 5,
// and removing 6 characters leaves "dir/x.xsd".
QString locationFromSchemaLocation(const QString& value)
{
    QString v = value;
    const qsizetype p = v.toLower().indexOf(QStringLiteral(".xsd"));
    if (p >= 0)
        v = v.left(p + 4);
    // Starts just before the four-character ending. Without an ".xsd" the walk still runs, over
    // all but the last four characters, and a value shorter than five is left alone because the
    // index starts below zero.
    for (qsizetype i = v.size() - 5; i >= 0; --i)
        if (!isLocationChar(v.at(i))) {
            v.remove(0, i + 1);
            break;
        }
    return v;
}

QString validatorSettingsPath() { return QDir(configDir()).filePath(QStringLiteral("ustawienia.xml")); }

QString validatorSettingsFailure(const QString& path, const QString& reason)
{
    return QStringLiteral("Nie zapisano ustawień walidatora do pliku %1\r%2")
        .arg(QDir::toNativeSeparators(path), reason);
}

// The caller's settings are reset to defaults at once and replaced only after the whole file has
// been read without error. A missing file, a root other than Configuration or broken XML therefore
// returns false with defaults, never with half the values.
bool loadValidatorSettings(const QString& path, ValidatorSettings& settings)
{
    settings = ValidatorSettings();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    ValidatorSettings read;
    QXmlStreamReader xml(&file);
    bool rootOk = false;
    int left = 0, top = 0, width = 0, height = 0;
    bool hasPlacement = false;
    auto boolOf = [](const QString& t) { return t.compare(u"true", Qt::CaseInsensitive) == 0 || t == u"1"; };
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (!rootOk) {
            if (xml.name() != u"Configuration")
                return false;
            rootOk = true;
            continue;
        }
        if (xml.name() != u"Value")
            continue;
        const QString name = xml.attributes().value(QStringLiteral("name")).toString();
        // Moves the reader to the element's end tag, so the attributes have to be read before it.
        // A child element inside Value raises a reader error, which makes the whole load fail.
        const QString text = xml.readElementText();
        if (!name.startsWith(kForm + u'\\'))
            continue;
        // Skips the form name and the backslash: "Form1\Left" gives "Left". Keys not matched below
        // are ignored, and a repeated key takes its last value.
        const QString key = name.mid(kForm.size() + 1);
        if (key == validatorKey(ValidatorKey::XmlFile))
            read.inputs.xmlFile = text;
        else if (key == validatorKey(ValidatorKey::NameSpace))
            read.inputs.nameSpace = text;
        else if (key == validatorKey(ValidatorKey::SchemaXsd))
            read.inputs.schemaXsd = text;
        else if (key == validatorKey(ValidatorKey::GetFromXml))
            read.inputs.getFromXml = boolOf(text);
        else if (key == validatorKey(ValidatorKey::Msxml6))
            read.inputs.msxml6 = boolOf(text);
        else if (key == validatorKey(ValidatorKey::Ixmldom))
            read.inputs.ixmldom = boolOf(text);
        else if (key == validatorKey(ValidatorKey::NoDek))
            read.inputs.noDek = boolOf(text);
        else if (key == u"Left")
            left = text.toInt(), hasPlacement = true;
        else if (key == u"Top")
            top = text.toInt(), hasPlacement = true;
        else if (key == u"Width")
            width = text.toInt(), hasPlacement = true;
        else if (key == u"Height")
            height = text.toInt(), hasPlacement = true;
    }
    if (xml.hasError() || !rootOk)
        return false;
    // One coordinate is enough to set a placement; those missing or not numeric count as 0.
    if (hasPlacement)
        read.placement = QRect(left, top, width, height);
    settings = read;
    return true;
}

bool saveValidatorSettings(const QString& path, const ValidatorSettings& settings, QString* reason)
{
    // Built in memory first, so that writing it is one checked, atomic step.
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("Configuration"));
    // Writes the same "Form1\" names that loadValidatorSettings looks for; a change to one side
    // needs the other changed too.
    auto value = [&](const QString& key, const QString& text) {
        xml.writeStartElement(QStringLiteral("Value"));
        xml.writeAttribute(QStringLiteral("name"), kForm + u'\\' + key);
        xml.writeCharacters(text);
        xml.writeEndElement();
    };
    auto flag = [](bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); };
    // A null rectangle, with width and height both 0, is not written, so a later load leaves the
    // placement at its default.
    if (!settings.placement.isNull()) {
        value(QStringLiteral("Left"), QString::number(settings.placement.left()));
        value(QStringLiteral("Top"), QString::number(settings.placement.top()));
        value(QStringLiteral("Width"), QString::number(settings.placement.width()));
        value(QStringLiteral("Height"), QString::number(settings.placement.height()));
    }
    const ValidatorInputs& in = settings.inputs;
    value(validatorKey(ValidatorKey::XmlFile), in.xmlFile);
    value(validatorKey(ValidatorKey::NameSpace), in.nameSpace);
    value(validatorKey(ValidatorKey::SchemaXsd), in.schemaXsd);
    value(validatorKey(ValidatorKey::GetFromXml), flag(in.getFromXml));
    value(validatorKey(ValidatorKey::Msxml6), flag(in.msxml6));
    value(validatorKey(ValidatorKey::Ixmldom), flag(in.ixmldom));
    value(validatorKey(ValidatorKey::NoDek), flag(in.noDek));
    xml.writeEndElement();
    xml.writeEndDocument();
    return writeFileAtomically(path, bytes, reason);
}

WalidatorXML::WalidatorXML(Prompter& prompter, ValidationOptions options)
    : m_prompter(prompter), m_options(std::move(options))
{
    // Done here so that the libxml2 setup precedes any parse started by this object.
    ensureXmlSetup();
}

const QStringList& WalidatorXML::blockNames()
{
    // Built on the first call and shared afterwards; it keeps the priority order of kBlockNames.
    static const QStringList names = [] {
        QStringList l;
        for (const char* n : kBlockNames)
            l << QString::fromLatin1(n);
        return l;
    }();
    return names;
}

void WalidatorXML::notify()
{
    if (changed)
        changed();
}

void WalidatorXML::setStage(ValidationStage s)
{
    // Cleared before the callback runs, so a listener never sees Ready together with busy.
    if (s == ValidationStage::Ready)
        busy = false;
    stage = s;
    notify();
}

// Prepares inputs for the check and returns false, with the stage back at Ready, when the file
// cannot be parsed or holds no block. True does not promise a schema address: schemaXsd may still
// be empty.
bool WalidatorXML::WczytajXML()
{
    setStage(ValidationStage::ReadingXml);
    // Forgets the previous run, so that schemaUsed does not mix old results with this file if the
    // method returns early.
    xsdNode = ValidationBlock();
    m_schemaLoaded = false;
    m_origin = SchemaOrigin();
    m_rootName.clear();
    m_rootNamespace.clear();
    if (inputs.getFromXml) {
        inputs.nameSpace.clear();
        inputs.schemaXsd.clear();
        notify();
    }

    // Taken after the clearing above, so with getFromXml it is empty and an address found in the
    // document counts as the document's own.
    const QString given = inputs.schemaXsd;

    Scan scan;
    scan.noDek = inputs.noDek;
    xmlSAXHandler sax;
    std::memset(&sax, 0, sizeof sax);
    sax.initialized = XML_SAX2_MAGIC;
    sax.startElementNs = scanElement;
    sax.internalSubset = scanDoctype;
    const ParseOutcome parsed = parseFile(inputs.xmlFile, &sax, &scan);
    if (!parsed.ok) {
        m_prompter.message(aboutFile(QStringLiteral("Błąd wczytania pliku XMLL:\r") + parsed.error.parserText()));
        setStage(ValidationStage::Ready);
        return false;
    }

    xsdNode = scan.block;
    m_rootName = scan.rootName;
    m_rootNamespace = scan.rootNamespace;
    if (!xsdNode.found) {
        if (!inputs.noDek)
            m_prompter.message(QStringLiteral("Nie odnaleziono bloku właściwego dla dokumentów klasy deklaracji XML."));
        setStage(ValidationStage::Ready);
        return false;
    }
    // Inputs the caller insists on are kept; everything else follows the file.
    const bool keepNameSpace = keepGiven && !inputs.nameSpace.isEmpty();
    const bool keepSchema = keepGiven && !inputs.schemaXsd.isEmpty();
    if (!xsdNode.namespaceUri.isEmpty() && !keepNameSpace)
        inputs.nameSpace = xsdNode.namespaceUri;

    // The first non-empty source wins: the DOCTYPE system identifier, then the root's
    // schemaLocation, then its noNamespaceSchemaLocation. The result replaces a schema already in
    // inputs unless that one is to be kept.
    QString declared = !scan.doctypeSystemId.isEmpty() ? scan.doctypeSystemId
        : !scan.rootSchemaLocation.isEmpty()           ? scan.rootSchemaLocation
                                                       : scan.rootNoNamespaceSchemaLocation;
    declared = cutDeclaredReference(declared);
    if (!declared.isEmpty() && !keepSchema)
        inputs.schemaXsd = declared;

    // Reached when neither the caller nor the root gave an address. The block is asked for its
    // noNamespaceSchemaLocation, its tns address and its schemaLocation, in that order, and the
    // namespace itself is the last resort.
    if (inputs.schemaXsd.isEmpty()) {
        QString location = xsdNode.noNamespaceSchemaLocation;
        if (location.isEmpty())
            location = xsdNode.tns;
        if (location.isEmpty() && !xsdNode.schemaLocation.isEmpty())
            location = locationFromSchemaLocation(xsdNode.schemaLocation);
        if (!location.isEmpty())
            inputs.schemaXsd = location;
        if (inputs.schemaXsd.isEmpty() && !inputs.nameSpace.isEmpty())
            inputs.schemaXsd = inputs.nameSpace;
    }
    // An address the catalog or the official set knows exactly is used as it stands.
    SchemaStore store(m_options);
    // An address without ".xsd" is taken as a folder and gets a file name, so "urn:a/" becomes
    // "urn:a/schemat.xsd". No slash is inserted, and addresses the store knows exactly are left
    // alone.
    if (!keepSchema && !inputs.schemaXsd.isEmpty() && !inputs.schemaXsd.toLower().contains(QStringLiteral(".xsd")) &&
        !store.knows(inputs.schemaXsd))
        inputs.schemaXsd += QStringLiteral("schemat.xsd");
    // Tells schemaToLoad whether a relative path belongs to the document or to the caller.
    m_schemaFromDocument = inputs.schemaXsd != given;
    notify();
    return true;
}

QString WalidatorXML::schemaToLoad() const
{
    // Found as XML finds it, never in whatever folder the program runs in.
    const QString& s = inputs.schemaXsd;
    // A colon marks an address or a drive letter. Those, absolute paths and the caller's own input
    // are passed on unchanged; only a relative path from the document is resolved below.
    if (!m_schemaFromDocument || s.contains(u':') || !QFileInfo(s).isRelative())
        return s;
    const QString besideDocument = QFileInfo(inputs.xmlFile).absoluteDir().absoluteFilePath(s);
    const QString inSchemaFolder = QDir(schemasDirOf(m_options)).absoluteFilePath(s);
    // The file beside the document has precedence. The schema folder is chosen only when it has
    // the file and the document's folder does not.
    return !QFileInfo::exists(besideDocument) && QFileInfo::exists(inSchemaFolder) ? inSchemaFolder : besideDocument;
}

// Reports its failures through the prompter and returns false, unlike Weryfikacja1, which throws
// when the schema cannot be loaded.
bool WalidatorXML::Weryfikacja2()
{
    if (!WczytajXML())
        return false;
    setStage(ValidationStage::CheckingIxmldom);

    SchemaStore store(m_options);
    QString error;
    busy = true;
    notify();
    SchemaPtr schema = loadSchema(inputs.nameSpace, schemaToLoad(), store, error, &m_origin);
    m_schemaLoaded = schema != nullptr;
    ParseOutcome result;
    if (schema) {
        result = validateFile(inputs.xmlFile, schema.get());
        if (!result.opened)
            error = result.error.reason;
    }
    busy = false;
    notify();
    // A schema that did not load and a document that did not open share this message, as no
    // verdict was reached. An invalid document is reported further down with its error code and
    // line.
    if (!schema || !result.opened) {
        m_prompter.message(QStringLiteral("<Blad typ=\"Problem z weryfikatorem XSD\">\r<NameSpace>") + inputs.nameSpace
                           + QStringLiteral("</NameSpace>\r") + QStringLiteral("<Schema>") + inputs.schemaXsd
                           + QStringLiteral("</Schema>") + QStringLiteral("\r") + QStringLiteral("<Komunikat>") + error
                           + QStringLiteral("</Komunikat>\r</Blad>") + QStringLiteral("\r\r")
                           + QStringLiteral("Sprawdź czy :\r")
                           + QStringLiteral("- masz niezbędne do weryfikacji aktywne połączenie z internetem.\r")
                           + QStringLiteral("- nie ma problemów ze stroną zawierającą adres wzorców weryfikacji XSD"));
        setStage(ValidationStage::Ready);
        return false;
    }
    setStage(ValidationStage::Ready);
    if (result.ok) {
        m_prompter.message(QStringLiteral("Budowa pliku %1 zgodna ze schemą XSD").arg(inputs.xmlFile));
        return true;
    }
    m_prompter.message(aboutFile(inputs.schemaXsd + QStringLiteral("\r\n\r\nErrorCode: ")
                                 + QString::number(result.error.code) + QStringLiteral("\r\n\r\n")
                                 + reasonOf(result.error)));
    return false;
}

// Without a schema address it checks well-formedness alone. A schema that fails to load throws
// TabuloError, which validate catches; a direct caller has to catch it.
bool WalidatorXML::Weryfikacja1()
{
    if (!WczytajXML())
        return false;
    setStage(ValidationStage::CheckingMsxml6);

    SchemaPtr schema;
    if (!inputs.schemaXsd.isEmpty()) {
        SchemaStore store(m_options);
        QString error;
        schema = loadSchema(inputs.nameSpace, schemaToLoad(), store, error, &m_origin);
        m_schemaLoaded = schema != nullptr;
        if (!schema) {
            // Set before the throw, since nothing after it would return the stage to Ready.
            setStage(ValidationStage::Ready);
            throw TabuloError(error);
        }
    }
    setStage(ValidationStage::Ready);

    // Must follow setStage(Ready), which clears busy.
    busy = true;
    notify();
    ParseOutcome result;
    if (schema) {
        result = validateFile(inputs.xmlFile, schema.get());
    } else {
        // A handler without callbacks: the parser reads the file just to find syntax errors.
        xmlSAXHandler sax;
        std::memset(&sax, 0, sizeof sax);
        sax.initialized = XML_SAX2_MAGIC;
        result = parseFile(inputs.xmlFile, &sax, nullptr);
    }
    busy = false;
    notify();
    if (!result.opened) {
        m_prompter.message(QStringLiteral("Błąd \"XML.load(%1);\"\r%2").arg(inputs.xmlFile, result.error.reason));
        return false;
    }
    if (!result.ok) {
        m_prompter.message(aboutFile(reasonOf(result.error)));
        return false;
    }
    m_prompter.message(QStringLiteral("Plik XML zgodny ze schemą xsd"));
    return true;
}

QString WalidatorXML::aboutFile(const QString& reason) const
{
    return reason + QStringLiteral("\r\nPlik: ") + inputs.xmlFile;
}

// A copy of the state after a run, with the namespace and address as WczytajXML left them rather
// than as the caller first gave them.
SchemaUsed WalidatorXML::schemaUsed() const
{
    SchemaUsed used;
    used.prepared = xsdNode.found;
    used.nameSpace = inputs.nameSpace;
    used.schemaXsd = inputs.schemaXsd;
    used.loaded = m_schemaLoaded;
    used.origin = m_origin;
    used.rootName = m_rootName;
    used.rootNamespace = m_rootNamespace;
    return used;
}

// Looks up the root's own namespace, not the one in inputs, which may come from the caller or from
// a nested block. Null when no official document matches.
const OfficialDocument* SchemaUsed::document() const { return officialDocumentOf(rootNamespace); }

bool SchemaUsed::official() const
{
    const OfficialDocument* d = document();
    // It is not enough that all files read are official: the main one must be the very entry that
    // belongs to this document type, hence the pointer comparison. The null test has to come
    // before d is used.
    return loaded && d != nullptr && origin.allOfficial && origin.mainOfficial == &d->mainSchema();
}

// Drops the verdict of the chosen check; the user learns it from the prompter.
void WalidatorXML::validate()
{
    try {
        if (inputs.ixmldom)
            Weryfikacja2();
        else
            Weryfikacja1();
    } catch (const TabuloError& e) {
        m_prompter.error(e.message());
    }
}

bool WeryfikujPlikJPK(const QString& fileName, Prompter& prompter, const ValidationOptions& options,
                      SchemaUsed* used)
{
    WalidatorXML walidator(prompter, options);
    walidator.inputs.xmlFile = fileName;
    const QString local = QDir(schemasDirOf(options)).filePath(kSchemaFileName);
    if (QFileInfo::exists(local)) {
        walidator.inputs.schemaXsd = QFileInfo(local).absoluteFilePath();
        // Needed to keep the local path, because WczytajXML empties schemaXsd when getFromXml is
        // true.
        walidator.inputs.getFromXml = false;
    }
    const bool valid = walidator.Weryfikacja2();
    // Filled for failed validations too, so the caller can see how far the run got.
    if (used != nullptr)
        *used = walidator.schemaUsed();
    if (!options.settingsFile.isEmpty()) {
        ValidatorSettings settings;
        // Stores the inputs as the run changed them, including an address found in the document. A
        // failed save is reported but does not alter the returned verdict.
        settings.inputs = walidator.inputs;
        if (QString reason; !saveValidatorSettings(options.settingsFile, settings, &reason))
            prompter.error(validatorSettingsFailure(options.settingsFile, reason));
    }
    return valid;
}

} // namespace tabulo::schema
