#include "xmlsource.h"

#include "core/codepage.h"
#include "core/platform.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>

namespace tabulo::xml {

namespace {

// The encoding a document declares, when its text is in an 8-bit code page pugixml does not know.
QByteArray declaredEncoding(const QByteArray& data)
{
    static const QRegularExpression re(QStringLiteral("^\\s*<\\?xml[^>]*encoding\\s*=\\s*[\"']([A-Za-z0-9._-]+)[\"']"));
    const auto m = re.match(QString::fromLatin1(data.left(256)));
    return m.hasMatch() ? m.captured(1).toLatin1().toLower() : QByteArray();
}

// The text before the first bytes a document's encoding is known from: an 8-bit code page pugixml
// does not know, or UTF-16 (seldom seen in these files), is turned into UTF-8 first. Returns the
// decoding to use, if any.
using Decoding = std::function<QString(const QByteArray&)>;
std::optional<Decoding> decoderFor(const QByteArray& start)
{
    const auto with = [](QStringConverter::Encoding e, QStringConverter::Flags flags = {}) -> Decoding {
        return [e, flags](const QByteArray& bytes) { return QString(QStringDecoder(e, flags).decode(bytes)); };
    };
    const BomInfo bom = detectBom(start);
    if (bom.found) {
        if (bom.encoding == TextEncoding::Utf16LE)
            return with(QStringConverter::Utf16LE);
        if (bom.encoding == TextEncoding::Utf16BE)
            return with(QStringConverter::Utf16BE);
        return std::nullopt;
    }
    // Without a mark, UTF-16 shows in its first markup, which may follow blanks.
    for (qsizetype i = 0; i + 1 < start.size(); i += 2) {
        const char a = start[i], b = start[i + 1];
        if (a == '<' && b == '\0')
            return with(QStringConverter::Utf16LE, QStringConverter::Flag::Stateless);
        if (a == '\0' && b == '<')
            return with(QStringConverter::Utf16BE, QStringConverter::Flag::Stateless);
        const char blank = a == '\0' ? b : b == '\0' ? a : '\0';
        if (blank != ' ' && blank != '\t' && blank != '\r' && blank != '\n')
            break;
    }
    const QByteArray declared = declaredEncoding(start);
    if (!declared.isEmpty() && declared != "utf-8" && declared != "utf8" && !declared.startsWith("utf-16")) {
        if (platform::decodeNamed(declared, {}))
            return [declared](const QByteArray& bytes) { return *platform::decodeNamed(declared, bytes); };
    }
    return std::nullopt;
}

// Text the markup scanner refuses at once: something other than blanks before the first markup,
// or a NUL.
bool refusedAtStart(const QString& text)
{
    if (text.contains(QChar(u'\0')))
        return true;
    for (const QChar c : text) {
        if (c == u'<')
            return false;
        if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n')
            return true;
    }
    return false;
}

} // namespace

XmlSource::XmlSource(const QString& fileName) : m_file(fileName) {}

XmlSource::~XmlSource() = default;

bool XmlSource::open(size_t maxWindow, size_t slack)
{
    if (!m_file.open(QIODevice::ReadOnly)) {
        m_error = m_file.errorString();
        return false;
    }
    const std::uint64_t known = size();
    m_capacity = std::max<size_t>(known > 0 ? std::min<size_t>(maxWindow, static_cast<size_t>(known) + slack)
                                            : std::min<size_t>(maxWindow, size_t(1) << 20),
                                  4096);
    m_data.reset(new char[m_capacity]);
    if (!fill())
        return false;
    const QByteArray start = QByteArray::fromRawData(m_data.get(), static_cast<qsizetype>(std::min<size_t>(m_length, 256)));
    if (auto decoder = decoderFor(start)) {
        // From now on the bytes come from the text: what was read and the rest of the file,
        // decoded, as UTF-8. A text that is refused at its start (no markup first, or a NUL) is
        // not read further, so that a file of zeros costs no more than its first window.
        QByteArray all(m_data.get(), static_cast<qsizetype>(m_length));
        if (!refusedAtStart((*decoder)(all)))
            for (QByteArray chunk; !(chunk = m_file.read(1 << 20)).isEmpty();)
                all.append(chunk);
        if (m_file.error() != QFileDevice::NoError) {
            m_error = m_file.errorString();
            return false;
        }
        m_decoded = (*decoder)(all).toUtf8();
        m_isDecoded = true;
        m_length = 0;
        m_atEnd = false;
        return fill();
    }
    return true;
}

std::uint64_t XmlSource::size() const
{
    if (m_isDecoded)
        return static_cast<std::uint64_t>(m_decoded.size());
    return m_file.isSequential() ? 0 : static_cast<std::uint64_t>(m_file.size());
}

bool XmlSource::advance(size_t n)
{
    std::memmove(m_data.get(), m_data.get() + n, m_length - n);
    m_base += n;
    m_length -= n;
    if (m_length == m_capacity) {
        std::unique_ptr<char[]> larger(new char[m_capacity * 2]);
        std::memcpy(larger.get(), m_data.get(), m_length);
        m_data = std::move(larger);
        m_capacity *= 2;
    }
    return fill();
}

void XmlSource::close()
{
    m_file.close();
    m_data.reset();
    m_capacity = m_length = 0;
    m_decoded = QByteArray();
}

bool XmlSource::fill()
{
    while (!m_atEnd && m_length < m_capacity) {
        const qint64 got = read(m_data.get() + m_length, static_cast<qint64>(m_capacity - m_length));
        if (got < 0) {
            m_error = m_file.errorString();
            return false;
        }
        if (got == 0)
            m_atEnd = true;
        m_length += static_cast<size_t>(got);
    }
    return true;
}

qint64 XmlSource::read(char* to, qint64 n)
{
    if (!m_isDecoded)
        return m_file.read(to, n);
    const qint64 k = std::min<qint64>(n, m_decoded.size() - m_decodedAt);
    std::memcpy(to, m_decoded.constData() + m_decodedAt, static_cast<size_t>(k));
    m_decodedAt += k;
    return k;
}

} // namespace tabulo::xml
