#include "xmlsupport.h"

#include <QFile>
#include <QUrl>
#include <memory>
#include <mutex>

#include <libxml/parserInternals.h>
#include <libxml/xmlIO.h>

namespace tabulo::schema {

namespace {

thread_local ScopedSchemaLoader::Fetch* t_fetch = nullptr;
thread_local XmlErrorCollector* t_collector = nullptr;

void loaderError(const QString& text)
{
    if (t_collector != nullptr)
        t_collector->set(XML_IO_LOAD_ERROR, text);
}

// The offending line of the input the parser was reading when it raised the error.
QByteArray currentSourceLine(const xmlParserCtxt* ctxt)
{
    if (ctxt == nullptr || ctxt->input == nullptr || ctxt->input->base == nullptr || ctxt->input->cur == nullptr)
        return {};
    const xmlChar* base = ctxt->input->base;
    const xmlChar* cur = ctxt->input->cur;
    const xmlChar* end = ctxt->input->end != nullptr ? ctxt->input->end : cur;
    if (cur > end)
        cur = end;
    // An error at the end of a line is about that line, not the next one.
    if (cur > base && cur == end)
        --cur;
    while (cur > base && (*cur == '\n' || *cur == '\r'))
        --cur;
    const xmlChar* start = cur;
    constexpr std::ptrdiff_t kMaxBack = 4096;
    while (start > base && start[-1] != '\n' && start[-1] != '\r' && cur - start < kMaxBack)
        --start;
    const xmlChar* stop = cur;
    while (stop < end && *stop != '\n' && *stop != '\r' && stop - start < kMaxBack)
        ++stop;
    return QByteArray(reinterpret_cast<const char*>(start), stop - start);
}

// The length of the UTF-8 sequence at p (at most n bytes), or 0 when it is none.
qsizetype utf8Length(const unsigned char* p, qsizetype n)
{
    const unsigned char b = p[0];
    qsizetype len = 0;
    char32_t cp = 0;
    if (b >= 0xC2 && b <= 0xDF)
        len = 2, cp = b & 0x1F;
    else if (b >= 0xE0 && b <= 0xEF)
        len = 3, cp = b & 0x0F;
    else if (b >= 0xF0 && b <= 0xF4)
        len = 4, cp = b & 0x07;
    else
        return 0;
    if (len > n)
        return 0;
    for (qsizetype i = 1; i < len; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    // Overlong forms, surrogates and code points beyond Unicode are no UTF-8.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

xmlParserInputPtr entityLoader(const char* url, const char* /*id*/, xmlParserCtxtPtr ctxt)
{
    const QString address = QString::fromUtf8(url != nullptr ? url : "");
    if (t_fetch == nullptr) {
        // Outside a schema resolution nothing is loaded: no DTD, no external entity.
        loaderError(QStringLiteral("Odmowa wczytania zasobu zewnętrznego \"%1\"").arg(address));
        return nullptr;
    }
    QString error;
    const QByteArray data = (*t_fetch)(address, error);
    if (data.isNull()) {
        loaderError(error);
        return nullptr;
    }
    xmlParserInputBufferPtr buf = xmlAllocParserInputBuffer(XML_CHAR_ENCODING_NONE);
    if (buf == nullptr)
        return nullptr;
    xmlParserInputBufferPush(buf, static_cast<int>(data.size()), data.constData());
    xmlParserInputPtr input = xmlNewIOInputStream(ctxt, buf, XML_CHAR_ENCODING_NONE);
    if (input == nullptr) {
        xmlFreeParserInputBuffer(buf);
        return nullptr;
    }
    // The address stays the base of relative includes and imports.
    input->filename = reinterpret_cast<const char*>(xmlStrdup(reinterpret_cast<const xmlChar*>(url)));
    return input;
}

int qfileRead(void* context, char* buffer, int len)
{
    auto* file = static_cast<QFile*>(context);
    const qint64 n = file->read(buffer, len);
    return n < 0 ? -1 : static_cast<int>(n);
}

int qfileClose(void* context)
{
    delete static_cast<QFile*>(context);
    return 0;
}

} // namespace

QString XmlError::parserText() const
{
    return reason + QStringLiteral("\r\nLine: ") + QString::number(line) + QStringLiteral("\r\n") + sourceLine;
}

QString printableText(QByteArrayView bytes, qsizetype maxChars, bool keepLineBreaks)
{
    QString out;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype chars = 0;
    for (qsizetype i = 0; i < n && (maxChars < 0 || chars < maxChars); ++chars) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            const bool kept = b >= 0x20 ? b != 0x7F : b == '\t' || (keepLineBreaks && (b == '\n' || b == '\r'));
            if (kept)
                out += QChar(b);
            else
                out += QStringLiteral("\\x%1").arg(uint{b}, 2, 16, QChar(u'0'));
            ++i;
            continue;
        }
        const qsizetype len = utf8Length(p + i, n - i);
        if (len == 0) {
            out += QStringLiteral("\\x%1").arg(uint{b}, 2, 16, QChar(u'0'));
            ++i;
            continue;
        }
        const QString c = QString::fromUtf8(reinterpret_cast<const char*>(p + i), len);
        const char32_t cp = c.at(0).isHighSurrogate() ? QChar::surrogateToUcs4(c.at(0), c.at(1)) : c.at(0).unicode();
        // The second range of control characters, and the line and paragraph separators.
        if ((cp >= 0x80 && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029)
            out += QStringLiteral("\\u%1").arg(static_cast<uint>(cp), 4, 16, QChar(u'0'));
        else
            out += c;
        i += len;
    }
    return out;
}

XmlErrorCollector::XmlErrorCollector()
{
    ensureXmlSetup();
    m_prevCtx = xmlStructuredErrorContext;
    m_prevHandler = xmlStructuredError;
    m_prevCollector = t_collector;
    t_collector = this;
    xmlSetStructuredErrorFunc(this, &XmlErrorCollector::handler);
}

XmlErrorCollector::~XmlErrorCollector()
{
    xmlSetStructuredErrorFunc(m_prevCtx, m_prevHandler);
    t_collector = m_prevCollector;
}

void XmlErrorCollector::handler(void* self, xmlErrorPtr error)
{
    auto* c = static_cast<XmlErrorCollector*>(self);
    if (c == nullptr || error == nullptr || error->level < XML_ERR_ERROR || c->first.isSet())
        return;
    c->first.code = error->code;
    c->first.line = error->line;
    // A message may quote the document: what it quotes is shown, never passed on raw.
    const char* message = error->message != nullptr ? error->message : "";
    c->first.reason = printableText(QByteArrayView(message), -1, true).trimmed();
    if (error->domain == XML_FROM_PARSER || error->domain == XML_FROM_NAMESPACE || error->domain == XML_FROM_IO)
        c->first.sourceLine = printableText(currentSourceLine(static_cast<const xmlParserCtxt*>(error->ctxt)), 40);
    if (c->onFirst)
        c->onFirst();
}

void XmlErrorCollector::set(int code, const QString& reason)
{
    if (first.isSet())
        return;
    first.code = code;
    first.reason = reason;
    if (onFirst)
        onFirst();
}

void ensureXmlSetup()
{
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        xmlSetExternalEntityLoader(entityLoader);
    });
}

ScopedSchemaLoader::ScopedSchemaLoader(Fetch fetch) : m_prev(t_fetch), m_fetch(std::move(fetch))
{
    ensureXmlSetup();
    t_fetch = &m_fetch;
}

ScopedSchemaLoader::~ScopedSchemaLoader() { t_fetch = m_prev; }

xmlParserInputBufferPtr openFileInput(const QString& fileName, QString& error)
{
    ensureXmlSetup();
    auto file = std::make_unique<QFile>(fileName);
    if (!file->open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        error = file->errorString();
        return nullptr;
    }
    xmlParserInputBufferPtr buf
        = xmlParserInputBufferCreateIO(qfileRead, qfileClose, file.release(), XML_CHAR_ENCODING_NONE);
    if (buf == nullptr)
        error = QStringLiteral("Za mało pamięci");
    return buf;
}

xmlParserCtxtPtr createFileParser(const QString& fileName, xmlSAXHandler* sax, void* user, QString& error)
{
    ensureXmlSetup();
    auto file = std::make_unique<QFile>(fileName);
    if (!file->open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        error = file->errorString();
        return nullptr;
    }
    // libxml2 owns the file from here on, also when it fails.
    xmlParserCtxtPtr ctxt = xmlCreateIOParserCtxt(sax, user, qfileRead, qfileClose, file.release(), XML_CHAR_ENCODING_NONE);
    if (ctxt == nullptr) {
        error = QStringLiteral("Za mało pamięci");
        return nullptr;
    }
    xmlCtxtUseOptions(ctxt, kSafeParseOptions);
    return ctxt;
}

} // namespace tabulo::schema
