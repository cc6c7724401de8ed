#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

namespace tabulo::schema {

/// The first error a libxml2 operation raised, kept the way the messages need it.
struct XmlError
{
    int code = 0;        ///< libxml2's error number; 0 when nothing went wrong
    int line = 0;        ///< line of the offending source, 0 when unknown
    QString reason;      ///< libxml2's message, without its trailing line break
    QString sourceLine;  ///< the first 40 characters of the offending source line, as printableText shows them

    [[nodiscard]] bool isSet() const { return code != 0 || !reason.isEmpty(); }
    /// The reason, a line break, "Line: n", a line break and the first 40 characters of the source.
    [[nodiscard]] QString parserText() const;
};

/// Text quoted from a file as a message may show it: UTF-8 decoded, every control character
/// and every byte that is no UTF-8 shown as an escape ("\x01", "\u0085"); tabs kept, and line
/// breaks too when keepLineBreaks. At most maxChars characters of the text (an escape counts as
/// one); all of it when maxChars is negative.
[[nodiscard]] QString printableText(QByteArrayView bytes, qsizetype maxChars = -1, bool keepLineBreaks = false);

/// Collects the first error of everything libxml2 reports while it is alive (on this thread);
/// the previous handler comes back at its end.
class XmlErrorCollector
{
public:
    XmlErrorCollector();
    ~XmlErrorCollector();
    XmlErrorCollector(const XmlErrorCollector&) = delete;
    XmlErrorCollector& operator=(const XmlErrorCollector&) = delete;

    /// libxml2's callback; also usable as a context-specific structured handler.
    static void handler(void* self, xmlErrorPtr error);
    /// Records an error of our own (a read failure, a refused address).
    void set(int code, const QString& reason);

    XmlError first;
    /// Called once with the first error (for instance to stop the parser).
    std::function<void()> onFirst;

private:
    void* m_prevCtx = nullptr;
    xmlStructuredErrorFunc m_prevHandler = nullptr;
    XmlErrorCollector* m_prevCollector = nullptr;
};

/// Makes sure libxml2 is initialised and that no URL or file reaches its own loaders: the
/// entity loader installed here refuses everything unless a schema resolution is running.
void ensureXmlSetup();

/// Serves the addresses a schema parse asks for while it is alive (on this thread).
class ScopedSchemaLoader
{
public:
    /// Returns the content for an address, or sets error and returns a null array.
    using Fetch = std::function<QByteArray(const QString& url, QString& error)>;
    explicit ScopedSchemaLoader(Fetch fetch);
    ~ScopedSchemaLoader();
    ScopedSchemaLoader(const ScopedSchemaLoader&) = delete;
    ScopedSchemaLoader& operator=(const ScopedSchemaLoader&) = delete;

private:
    Fetch* m_prev;
    Fetch m_fetch;
};

/// An input buffer reading a local file through Qt (never libxml2's URL handlers). Null with
/// error set when the file cannot be opened.
xmlParserInputBufferPtr openFileInput(const QString& fileName, QString& error);

/// A parser context reading a local file through Qt with the given SAX handler and the safe
/// options. Null with error set when the file cannot be opened.
xmlParserCtxtPtr createFileParser(const QString& fileName, xmlSAXHandler* sax, void* user, QString& error);

/// The options every parse of outside XML uses: no network, no DTD loading, no entity expansion.
constexpr int kSafeParseOptions = XML_PARSE_NONET | XML_PARSE_BIG_LINES;

} // namespace tabulo::schema
