#include "reader.h"

#include "qzxml.h"

#include "core/codepage.h"
#include "core/error.h"
#include "core/prompter.h"
#include "core/workspace.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <charconv>
#include <cstring>
#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <pugixml.hpp>
#include <optional>
#include <vector>

namespace tabulo::jpk {

namespace {

QString q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Windows-1250 bytes of UTF-8 text, one byte per UTF-16 unit (as the ledger counts characters);
// a character the code page lacks becomes '?'.
// Returns the number of characters that Windows-1250 has no place for (each becomes "?").
size_t toCp1250(std::string_view text, std::string& out)
{
    size_t replaced = 0;
    out.clear();
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char b = *p;
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
            ++p;
            continue;
        }
        char32_t cp = 0;
        int extra = 0;
        if ((b & 0xE0) == 0xC0) {
            cp = b & 0x1F;
            extra = 1;
        } else if ((b & 0xF0) == 0xE0) {
            cp = b & 0x0F;
            extra = 2;
        } else if ((b & 0xF8) == 0xF0) {
            cp = b & 0x07;
            extra = 3;
        } else {
            out.push_back('?');
            ++replaced;
            ++p;
            continue;
        }
        ++p;
        int i = 0;
        for (; i < extra && p < end && (*p & 0xC0) == 0x80; ++i, ++p)
            cp = (cp << 6) | (*p & 0x3F);
        if (i < extra) {
            out.push_back('?');
            ++replaced;
            continue;
        }
        if (cp > 0xFFFF) {
            out.append("??"); // a surrogate pair
            ++replaced;
        } else {
            const char b8 = cp1250::encodeChar(static_cast<char16_t>(cp));
            replaced += b8 == '?';
            out.push_back(b8);
        }
    }
    return replaced;
}

bool parseInt32(std::string_view s, std::int32_t& value)
{
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    if (s.empty() || s.front() == '+')
        return false;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), value);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// The encoding a document declares, when its text is in an 8-bit code page pugixml does not know.
QByteArray declaredEncoding(const QByteArray& data)
{
    static const QRegularExpression re(QStringLiteral("^\\s*<\\?xml[^>]*encoding\\s*=\\s*[\"']([A-Za-z0-9._-]+)[\"']"));
    const auto m = re.match(QString::fromLatin1(data.left(256)));
    return m.hasMatch() ? m.captured(1).toLatin1().toLower() : QByteArray();
}

// Reads rows into one table; a field is looked up once per child position while names repeat.
class RowReader
{
public:
    RowReader(LedgerTable& table, bool trim, bool floatZeroExNull)
        : m_table(table), m_trim(trim), m_zeroNull(floatZeroExNull)
    {
    }

    void read(pugi::xml_node row)
    {
        const qsizetype r = m_table.append();
        size_t i = 0;
        for (pugi::xml_node c = row.first_child(); c; c = c.next_sibling(), ++i) {
            const std::string_view name = NazwaLokalna(c);
            std::string_view text = tekstWezla(c, m_text);
            if (m_trim)
                text = cp1250::trimmed(text);
            WczytajWartoscPola(r, column(i, name), name, text);
        }
        m_table.post();
    }

    void cancel() { m_table.cancel(); }
    /// Texts cut to their field's size (field and length, in the order read), and characters
    /// Windows-1250 has no place for.
    [[nodiscard]] const std::vector<std::pair<int, int>>& cuts() const { return m_cuts; }
    [[nodiscard]] size_t replaced() const { return m_replaced; }
    /// The message of one cut text.
    [[nodiscard]] QString cutMessage(const std::pair<int, int>& cut) const
    {
        const FieldDef& f = m_table.field(cut.first);
        return QStringLiteral("Do pola %1[%2] wczytywana wartość ma długość %3 !").arg(f.name).arg(f.size).arg(cut.second);
    }

private:
    int column(size_t i, std::string_view name)
    {
        if (i >= m_cache.size())
            m_cache.resize(i + 1);
        auto& slot = m_cache[i];
        if (!slot.valid || slot.name != name) {
            slot.valid = true;
            slot.name.assign(name);
            slot.col = -1;
            for (int f = 0; f < m_table.fieldCount(); ++f) {
                const QString& fn = m_table.field(f).name;
                if (fn.size() == static_cast<qsizetype>(name.size()) &&
                    fn.compare(q(name), Qt::CaseInsensitive) == 0) {
                    slot.col = f;
                    break;
                }
            }
        }
        return slot.col;
    }

    void WczytajWartoscPola(qsizetype row, int col, std::string_view element, std::string_view text)
    {
        if (col < 0 || text.empty())
            return;
        const FieldDef& f = m_table.field(col);
        switch (f.type) {
        case FieldType::String: {
            m_replaced += toCp1250(text, m_bytes);
            const auto len = static_cast<int>(m_bytes.size());
            if (len > f.size)
                m_cuts.push_back({col, len});
            m_table.setStringBytes(row, col, m_bytes);
            break;
        }
        case FieldType::Integer: {
            // Numbers and dates collapse their whitespace, as the schema's types do.
            text = xmlTrimmed(text);
            std::int32_t v = 0;
            if (!parseInt32(text, v))
                throw TabuloError(QStringLiteral("Element <%1>: '%2' nie jest poprawną liczbą całkowitą")
                                      .arg(q(element), q(text)));
            m_table.setInteger(row, col, v);
            break;
        }
        case FieldType::Float: {
            const double x = TekstNaLiczbe(xmlTrimmed(text));
            if (!m_zeroNull || x != 0)
                m_table.setFloat(row, col, x);
            break;
        }
        case FieldType::Date:
            m_table.setDate(row, col, TekstNaDate(xmlTrimmed(text)));
            break;
        }
    }

    struct Slot
    {
        bool valid = false;
        std::string name;
        int col = -1;
    };
    LedgerTable& m_table;
    bool m_trim;
    bool m_zeroNull;
    std::vector<Slot> m_cache;
    std::string m_bytes;
    std::string m_text;
    std::vector<std::pair<int, int>> m_cuts;
    size_t m_replaced = 0;
};

// Length of the UTF-8 sequence at p (at most n bytes), or 0 when it is not valid UTF-8
// (overlong forms, surrogates and code points above U+10FFFF included).
size_t utf8Length(const unsigned char* p, size_t n)
{
    const unsigned char c = p[0];
    size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF)
        len = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        lo = c == 0xE0 ? 0xA0 : 0x80;
        hi = c == 0xED ? 0x9F : 0xBF;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        lo = c == 0xF0 ? 0x90 : 0x80;
        hi = c == 0xF4 ? 0x8F : 0xBF;
    } else
        return 0;
    if (n < len || p[1] < lo || p[1] > hi)
        return 0;
    for (size_t k = 2; k < len; ++k)
        if (p[k] < 0x80 || p[k] > 0xBF)
            return 0;
    return len;
}

// Bytes that need no look: the bulk of a file. In a tag, quotes and its end count too.
constexpr std::array<bool, 256> plainBytes(bool inTag)
{
    std::array<bool, 256> t{};
    for (int b = 0; b < 0x80; ++b)
        t[static_cast<size_t>(b)] = b != 0 && b != '<' && b != '&' && b != '\n' &&
                                    !(inTag && (b == '>' || b == '"' || b == '\'' || b == '/'));
    return t;
}
// Follows the document's markup as its bytes arrive, for what the parser does not check itself
// and for where the file may be cut into pieces that parse alone:
// - the text is UTF-8, and every reference names a character or one of the five entities of XML
//   (any other entity is not expanded here, and keeping "&x;" as text would change the value;
//   comments, CDATA, processing instructions and the document type are not searched);
// - where the document element's start tag ends, where each of its children ends (a point
//   between two children of the document element) and where its end tag starts.
// Offsets count from the start of the file.
class MarkupScanner
{
public:
    static constexpr size_t kLookahead = 80; // the longest look past a byte: an entity's name

    /// Scans text[from, n) (text starts at file offset base); unless atEnd, stops kLookahead
    /// bytes before n. Returns where it stopped; failure() tells whether the text was refused.
    size_t scan(const char* text, size_t n, size_t from, std::uint64_t base, bool atEnd)
    {
        const auto* p = reinterpret_cast<const unsigned char*>(text);
        const size_t limit = atEnd ? n : (n > kLookahead ? n - kLookahead : 0);
        const auto at = [&](size_t i, std::string_view s) {
            return n - i >= s.size() && std::memcmp(p + i, s.data(), s.size()) == 0;
        };
        size_t i = from;
        if (!m_begun) {
            i = prolog(p, limit, i, base);
            if (!m_failure.isEmpty())
                return i;
        }
        while (i < limit) {
            if (m_in == In::Text)
                while (i < limit && kPlain[p[i]])
                    ++i;
            else if (m_in == In::Tag)
                while (i < limit && kPlainInTag[p[i]])
                    ++i;
            if (i >= limit)
                break;
            const unsigned char c = p[i];
            if (c == 0) {
                m_failure = QStringLiteral("Niepoprawny znak UTF-8 (bajt %1, wiersz %2)").arg(base + i).arg(m_line);
                return i;
            }
            if (c >= 0x80) {
                const size_t len = utf8Length(p + i, n - i);
                if (len == 0) {
                    m_failure = QStringLiteral("Niepoprawny znak UTF-8 (bajt %1, wiersz %2)").arg(base + i).arg(m_line);
                    return i;
                }
                i += len;
                m_previous = 'x';
                continue;
            }
            if (c == '\n')
                ++m_line;
            switch (m_in) {
            case In::Text:
            case In::Tag:
                if (c == '&') {
                    size_t e = i + 1;
                    while (e < n && e - i <= 64 && p[e] != ';' && p[e] != '<' && p[e] != '&' && p[e] > ' ')
                        ++e;
                    const std::string_view name(text + i + 1, e < n && p[e] == ';' ? e - i - 1 : 0);
                    const bool known = name == "lt" || name == "gt" || name == "amp" || name == "apos" ||
                                       name == "quot" || (name.size() > 1 && name[0] == '#');
                    if (!known) {
                        const std::string_view shown(text + i, std::min<size_t>(e + 1, n) - i);
                        m_failure = QStringLiteral("Odwołanie do nieznanej encji \"%1\" (wiersz %2)")
                                        .arg(QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size())))
                                        .arg(m_line);
                        return i;
                    }
                } else if (m_in == In::Tag) {
                    if (m_quote) {
                        if (c == m_quote)
                            m_quote = 0;
                    } else if (c == '"' || c == '\'') {
                        m_quote = static_cast<char>(c);
                    } else if (c == '>') {
                        tagEnd(base + i + 1);
                    }
                } else if (c == '<') {
                    if (at(i, "<!--")) {
                        m_in = In::Comment;
                        i += 4;
                        continue;
                    }
                    if (at(i, "<![CDATA[")) {
                        m_in = In::CData;
                        i += 9;
                        continue;
                    }
                    if (at(i, "<?")) {
                        m_in = In::Pi;
                    } else if (at(i, "<!DOCTYPE")) {
                        m_in = In::Doctype;
                    } else {
                        m_in = In::Tag;
                        m_endTag = i + 1 < n && p[i + 1] == '/';
                        // The document element's end tag: its children end here.
                        if (m_endTag && m_depth == 1 && !m_rootEnded) {
                            m_cut = m_tailStart = base + i;
                            m_cutLine = m_tailLine = m_line;
                        }
                    }
                }
                break;
            case In::Comment:
            case In::CData:
            case In::Pi: {
                const std::string_view end = m_in == In::Comment ? "-->" : m_in == In::CData ? "]]>" : "?>";
                if (at(i, end)) {
                    i += end.size();
                    unitEnd(base + i);
                    continue;
                }
                break;
            }
            case In::Doctype:
                if (c == '[')
                    ++m_brackets;
                else if (c == ']')
                    --m_brackets;
                else if (c == '>' && m_brackets <= 0)
                    m_in = In::Text;
                break;
            }
            m_previous = static_cast<char>(c);
            ++i;
        }
        return i;
    }

    [[nodiscard]] const QString& failure() const { return m_failure; }
    /// The line of a failure told in the parser's words, which do not say where; 0 for the others.
    [[nodiscard]] std::uint64_t failureLine() const { return m_failureLine; }
    /// The line the scanner has come to.
    [[nodiscard]] std::uint64_t line() const { return m_line; }
    /// The line of cut().
    [[nodiscard]] std::uint64_t cutLine() const { return m_cutLine; }
    /// The line of tailStart().
    [[nodiscard]] std::uint64_t tailLine() const { return m_tailLine; }
    /// Just past the document element's start tag (0 until it has been seen).
    [[nodiscard]] std::uint64_t headEnd() const { return m_headEnd; }
    /// The latest point between two children of the document element (0 when none yet).
    [[nodiscard]] std::uint64_t cut() const { return m_cut; }
    /// True once the document element's end tag (or its self-closing start tag) has been seen.
    [[nodiscard]] bool rootEnded() const { return m_rootEnded; }
    /// Where the end tag of the document element starts (or just past an empty one).
    [[nodiscard]] std::uint64_t tailStart() const { return m_tailStart; }

private:
    enum class In { Text, Tag, Comment, CData, Pi, Doctype };

    void tagEnd(std::uint64_t after)
    {
        m_in = In::Text;
        if (m_rootEnded)
            return;
        if (m_endTag) {
            if (--m_depth == 1)
                setCut(after);
            else if (m_depth <= 0)
                m_rootEnded = true;
        } else if (m_previous == '/') {
            if (m_depth == 1)
                setCut(after);
            else if (m_depth == 0) {
                m_headEnd = m_tailStart = after;
                m_tailLine = m_line;
                setCut(after);
                m_rootEnded = true;
            }
        } else if (++m_depth == 1) {
            m_headEnd = after;
            setCut(after);
        }
    }

    void unitEnd(std::uint64_t after)
    {
        m_in = In::Text;
        if (m_depth == 1 && !m_rootEnded)
            setCut(after);
    }

    void setCut(std::uint64_t at)
    {
        m_cut = at;
        m_cutLine = m_line;
    }

    // Before the first markup only blanks may come (and a byte-order mark first): a file that
    // starts otherwise is no XML, and is refused here rather than read to its end. Returns where
    // the markup starts.
    size_t prolog(const unsigned char* p, size_t limit, size_t i, std::uint64_t base)
    {
        if (base + i == 0 && limit >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
            i = 3;
        for (; i < limit; ++i) {
            if (p[i] == '<') {
                m_begun = true;
                return i;
            }
            if (p[i] == '\n')
                ++m_line;
            else if (p[i] != ' ' && p[i] != '\t' && p[i] != '\r') {
                pugi::xml_parse_result none;
                none.status = pugi::status_no_document_element;
                m_failure = QString::fromUtf8(none.description());
                m_failureLine = m_line;
                return i;
            }
        }
        return i;
    }

    // Bytes that need no look: the bulk of a file. In a tag, quotes and its end count too.
    static constexpr std::array<bool, 256> kPlain = plainBytes(false);
    static constexpr std::array<bool, 256> kPlainInTag = plainBytes(true);

    In m_in = In::Text;
    int m_brackets = 0;
    int m_depth = 0;
    char m_quote = 0;
    char m_previous = 0;
    bool m_endTag = false;
    bool m_rootEnded = false;
    bool m_begun = false;
    std::uint64_t m_line = 1;
    std::uint64_t m_cutLine = 1;
    std::uint64_t m_tailLine = 1;
    std::uint64_t m_failureLine = 0;
    std::uint64_t m_headEnd = 0;
    std::uint64_t m_cut = 0;
    std::uint64_t m_tailStart = 0;
    QString m_failure;
};
} // namespace

double TekstNaLiczbe(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    const size_t start = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    const auto digits = [&] {
        const size_t from = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i;
        return i - from;
    };
    size_t mantissa = digits();
    if (i < text.size() && text[i] == '.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0)
        return 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        if (digits() == 0)
            return 0;
    }
    if (i != text.size())
        return 0;
    std::string_view num = text.substr(start);
    const bool neg = num.front() == '-';
    if (num.front() == '+' || num.front() == '-')
        num.remove_prefix(1);
    double v = 0;
    const auto r = std::from_chars(num.data(), num.data() + num.size(), v);
    if (r.ec != std::errc() && r.ec != std::errc::result_out_of_range)
        return 0;
    return neg ? -v : v;
}

namespace {

constexpr unsigned int kParseOptions = pugi::parse_default | pugi::parse_comments | pugi::parse_pi |
                                       pugi::parse_embed_pcdata | pugi::parse_ws_pcdata_single;

// Where a document's bytes come from: the file itself, or its text turned into UTF-8 when it is
// in another encoding.
class Source
{
public:
    explicit Source(const QString& fileName) : m_file(fileName) {}
    bool open() { return m_file.open(QIODevice::ReadOnly); }
    [[nodiscard]] QString errorString() const { return m_file.errorString(); }
    /// The file's size, or 0 for a pipe.
    [[nodiscard]] qint64 size() const { return m_memory ? m_converted.size() : m_file.isSequential() ? 0 : m_file.size(); }
    /// Up to n bytes; 0 at the end, -1 on a read error.
    qint64 read(char* to, qint64 n)
    {
        if (!m_memory)
            return m_file.read(to, n);
        const qint64 k = std::min<qint64>(n, m_converted.size() - m_at);
        std::memcpy(to, m_converted.constData() + m_at, static_cast<size_t>(k));
        m_at += k;
        return k;
    }
    /// From now on the bytes come from this text: what was read (start) and the rest of the file,
    /// decoded, as UTF-8.
    bool convert(const QByteArray& start, QStringDecoder& decoder)
    {
        QByteArray all = start;
        for (QByteArray chunk; !(chunk = m_file.read(1 << 20)).isEmpty();)
            all.append(chunk);
        if (m_file.error() != QFileDevice::NoError)
            return false;
        m_converted = QString(decoder.decode(all)).toUtf8();
        m_memory = true;
        m_at = 0;
        return true;
    }

private:
    QFile m_file;
    QByteArray m_converted;
    qint64 m_at = 0;
    bool m_memory = false;
};

// The text before the first bytes a document's encoding is known from: an 8-bit code page pugixml
// does not know, or UTF-16 (seldom seen in these files), is turned into UTF-8 first. Returns the
// decoder to use, if any.
std::optional<QStringDecoder> decoderFor(const QByteArray& start)
{
    const BomInfo bom = detectBom(start);
    if (bom.found) {
        if (bom.encoding == TextEncoding::Utf16LE)
            return QStringDecoder(QStringConverter::Utf16LE);
        if (bom.encoding == TextEncoding::Utf16BE)
            return QStringDecoder(QStringConverter::Utf16BE);
        return std::nullopt;
    }
    // Without a mark, UTF-16 shows in its first markup, which may follow blanks.
    for (qsizetype i = 0; i + 1 < start.size(); i += 2) {
        const char a = start[i], b = start[i + 1];
        if (a == '<' && b == '\0')
            return QStringDecoder(QStringConverter::Utf16LE, QStringConverter::Flag::Stateless);
        if (a == '\0' && b == '<')
            return QStringDecoder(QStringConverter::Utf16BE, QStringConverter::Flag::Stateless);
        const char blank = a == '\0' ? b : b == '\0' ? a : '\0';
        if (blank != ' ' && blank != '\t' && blank != '\r' && blank != '\n')
            break;
    }
    const QByteArray declared = declaredEncoding(start);
    if (!declared.isEmpty() && declared != "utf-8" && declared != "utf8" && !declared.startsWith("utf-16")) {
        QStringDecoder decoder(declared.constData());
        if (decoder.isValid())
            return decoder;
    }
    return std::nullopt;
}

// A finding with its place: the file and the line.
QString placed(const QString& what, const QString& fileName, std::uint64_t line)
{
    return QStringLiteral("%1 (plik %2, wiersz %3)").arg(what, QDir::toNativeSeparators(fileName)).arg(line);
}

QString parseFailure(const pugi::xml_parse_result& parsed, const QString& fileName, std::uint64_t line)
{
    if (parsed.status == pugi::status_out_of_memory)
        return kOutOfMemory;
    return placed(QString::fromUtf8(parsed.description()), fileName, line);
}

std::uint64_t newlines(const char* from, const char* to)
{
    return static_cast<std::uint64_t>(std::count(from, to, '\n'));
}

// One of the three sections: the run of same-named siblings from the first row found, read into a
// table of its own while the file streams by; the workspace gets it once the whole file has parsed.
struct Section
{
    Section(const char* r, LedgerTable& t, const char* a, bool tr, int& c) : row(r), target(t), append(a), trim(tr), count(c) {}
    const char* row;
    LedgerTable& target;
    const char* append;
    bool trim;
    int& count;

    enum class Run { NotFound, Open, Ended } run = Run::NotFound;
    std::string runName;
    std::unique_ptr<LedgerTable> staged;
    std::unique_ptr<RowReader> reader;
    std::uint64_t runStart = 0; // file offset of the piece the run began in
    int rows = 0;
    QString error; // the value that stopped the section

    void begin(bool zeroNull)
    {
        staged = std::make_unique<LedgerTable>(target.name(), target.fields());
        reader = std::make_unique<RowReader>(*staged, trim, zeroNull);
    }

    void read(pugi::xml_node node)
    {
        if (!error.isEmpty())
            return;
        try {
            reader->read(node);
            ++rows;
        } catch (const TabuloError& e) {
            reader->cancel();
            error = e.message();
        } catch (const std::bad_alloc&) {
            reader->cancel();
            error = kOutOfMemory;
        }
    }

    // Room for the rows still to come, judged from the bytes per row so far: untouched room costs
    // no memory, while a column that regrows copies itself and holds both copies for a while.
    // Called after each piece; room is made when what is left would not take two more pieces.
    void makeRoom(std::uint64_t offset, std::uint64_t fileSize)
    {
        const int lastPiece = rows - rowsBefore;
        rowsBefore = rows;
        if (!staged || rows == 0 || fileSize <= offset ||
            staged->capacity() - staged->rowCount() > 2 * static_cast<qsizetype>(lastPiece))
            return;
        const std::uint64_t perRow = std::max<std::uint64_t>(1, (offset - runStart) / static_cast<std::uint64_t>(rows));
        // Half as much again: rows further on may be shorter, and a column regrown near the end
        // would hold two copies of itself at once.
        const auto more =
            static_cast<qsizetype>(std::min<std::uint64_t>((fileSize - offset) / perRow * 3 / 2 + 1024, INT32_MAX));
        staged->reserve(staged->rowCount() + more);
    }
    int rowsBefore = 0; // rows when room was last looked at
};

// pugixml takes its pages from here while a piece is parsed and read: the same memory serves
// every piece, rather than going back to the system and being faulted in anew for the next one.
// pugixml's allocation functions are global, so loads are serialised; the program uses pugixml on
// one thread at a time.
class PieceArena
{
public:
    PieceArena() : m_lock(s_loadMutex)
    {
        m_previousAllocate = pugi::get_memory_allocation_function();
        m_previousDeallocate = pugi::get_memory_deallocation_function();
        s_current = this;
        pugi::set_memory_management_functions(&allocate, &deallocate);
    }
    // Call only after every document parsed in a piece is destroyed.
    ~PieceArena()
    {
        pugi::set_memory_management_functions(m_previousAllocate, m_previousDeallocate);
        s_current = nullptr;
    }
    PieceArena(const PieceArena&) = delete;
    PieceArena& operator=(const PieceArena&) = delete;

    /// Makes all the memory free again; the piece's document must be gone.
    void reset()
    {
        m_block = 0;
        m_used = 0;
    }

    /// While one lives, pages come from the heap: for nodes kept beyond their piece.
    class Heap
    {
    public:
        explicit Heap(PieceArena& a) : m_arena(a) { ++m_arena.m_heap; }
        ~Heap() { --m_arena.m_heap; }
        Heap(const Heap&) = delete;
        Heap& operator=(const Heap&) = delete;

    private:
        PieceArena& m_arena;
    };

private:
    struct Block
    {
        std::unique_ptr<char[]> data;
        size_t size;
    };

    static void* allocate(size_t size)
    {
        PieceArena* a = s_current;
        if (a->m_heap > 0)
            return a->m_previousAllocate(size);
        size = (size + 15) & ~size_t(15);
        while (a->m_block < a->m_blocks.size() && a->m_used + size > a->m_blocks[a->m_block].size) {
            ++a->m_block;
            a->m_used = 0;
        }
        if (a->m_block == a->m_blocks.size()) {
            // Small files take small blocks; the blocks grow to 8 MiB for large ones.
            const size_t block = std::min(size_t(8) << 20, (size_t(256) << 10) << std::min<size_t>(a->m_blocks.size(), 5));
            const size_t n = std::max(size, block);
            try {
                a->m_blocks.push_back(Block{std::unique_ptr<char[]>(new char[n]), n});
            } catch (const std::bad_alloc&) {
                return nullptr;
            }
            a->m_used = 0;
        }
        void* p = a->m_blocks[a->m_block].data.get() + a->m_used;
        a->m_used += size;
        return p;
    }

    static void deallocate(void* p)
    {
        PieceArena* a = s_current;
        for (const Block& b : a->m_blocks)
            if (static_cast<char*>(p) >= b.data.get() && static_cast<char*>(p) < b.data.get() + b.size)
                return; // used again after the piece
        a->m_previousDeallocate(p);
    }

    static inline std::mutex s_loadMutex;
    static inline PieceArena* s_current = nullptr;
    std::lock_guard<std::mutex> m_lock;
    std::vector<Block> m_blocks;
    size_t m_block = 0;
    size_t m_used = 0;
    int m_heap = 0;
    pugi::allocation_function m_previousAllocate = nullptr;
    pugi::deallocation_function m_previousDeallocate = nullptr;
};

// The bytes being looked at: not cleared when made, as they are overwritten by the file anyway.
class Window
{
public:
    explicit Window(size_t size) : m_data(new char[std::max<size_t>(size, 4096)]), m_size(std::max<size_t>(size, 4096)) {}
    [[nodiscard]] char* data() const { return m_data.get(); }
    [[nodiscard]] size_t size() const { return m_size; }
    /// Twice the room, keeping the first used bytes.
    void grow(size_t used)
    {
        std::unique_ptr<char[]> larger(new char[m_size * 2]);
        std::memcpy(larger.get(), m_data.get(), used);
        m_data = std::move(larger);
        m_size *= 2;
    }

private:
    std::unique_ptr<char[]> m_data;
    size_t m_size;
};

bool isBlank(const char* s)
{
    for (; *s; ++s)
        if (static_cast<unsigned char>(*s) > ' ')
            return false;
    return true;
}

} // namespace

LoadStatus loadJpk(Workspace& ws, Prompter& prompter, const QString& fileName, LoadCounts* counts, Progress* progress)
{
    LoadCounts local;
    LoadCounts& n = counts ? *counts : local;
    n = {};

    Section secs[] = {Section("ZOiS", ws.zois(), "chb_ZOiS_append", true, n.zois),
                      Section("Dziennik", ws.dziennik(), "chb_DZ_append", false, n.dziennik),
                      Section("KontoZapis", ws.kontoZapis(), "chb_KZ_append", false, n.zapisy)};
    const bool zeroNull = ws.checked(QStringLiteral("chb_FloatZeroExNull"));

    // The file is read in pieces and parsed one run of the document element's children at a time,
    // so that memory holds the tables being filled and a window of the text, whatever the file's
    // size. The rows go into tables of their own; everything else the document element holds
    // (the header, the entity, the control sums) is kept as a small document. Nothing of the
    // workspace changes until the whole file has been read and parsed.
    QString failure;
    QString parseError; // the first the parser found; the scanner's findings go first
    std::string head, tail;
    pugi::xml_document kept, skeleton;
    std::uint64_t fileSize = 0;
    const auto readAndParse = [&] {
        Source source(fileName);
        if (!source.open()) {
            failure = source.errorString();
            return;
        }
        constexpr size_t kWindow = size_t(16) << 20;
        constexpr size_t kPiece = size_t(4) << 20;
        // No larger than the file: a small file costs a small window.
        const qint64 known = source.size();
        Window window(known > 0 ? std::min<size_t>(kWindow, static_cast<size_t>(known) + MarkupScanner::kLookahead)
                                : size_t(1) << 20);
        size_t length = 0, scanned = 0, pieceStart = 0;
        std::uint64_t base = 0; // file offset of window[0]
        bool atEnd = false, started = false;
        MarkupScanner scanner;

        const auto fill = [&] {
            while (!atEnd && length < window.size()) {
                const qint64 got = source.read(window.data() + length, static_cast<qint64>(window.size() - length));
                if (got < 0) {
                    failure = source.errorString();
                    return false;
                }
                if (got == 0)
                    atEnd = true;
                length += static_cast<size_t>(got);
            }
            return true;
        };
        // The children of the document element in window[pieceStart, end), as rows or kept.
        PieceArena arena;
        const auto parsePiece = [&](size_t end, std::uint64_t endLine) {
            struct Reset
            {
                PieceArena& arena;
                ~Reset() { arena.reset(); }
            } reset{arena}; // after the piece's document, declared below, is gone
            pugi::xml_document piece;
            const pugi::xml_parse_result parsed = piece.load_buffer_inplace(
                window.data() + pieceStart, end - pieceStart, kParseOptions | pugi::parse_fragment, pugi::encoding_utf8);
            if (!parsed) {
                // The parser writes only behind where it has come to: the lines after that point
                // are still there to count back from the piece's end.
                const char* at = window.data() + pieceStart + std::min<size_t>(static_cast<size_t>(parsed.offset), end - pieceStart);
                parseError = parseFailure(parsed, fileName, endLine - newlines(at, window.data() + end));
                return;
            }
            for (pugi::xml_node c = piece.first_child(); c; c = c.next_sibling()) {
                // Blanks between children are no nodes of the whole document.
                if (c.type() == pugi::node_pcdata && isBlank(c.value()))
                    continue;
                bool isRow = false;
                for (Section& s : secs) {
                    if (s.run == Section::Run::NotFound && NazwaZgodna(nazwaWezla(c), s.row)) {
                        s.run = Section::Run::Open;
                        s.runName = nazwaWezla(c);
                        s.runStart = base + pieceStart;
                        s.begin(zeroNull);
                        s.read(c);
                        isRow = true;
                    } else if (s.run == Section::Run::Open) {
                        // Comments and processing instructions between rows belong to no row.
                        if (c.type() == pugi::node_comment || c.type() == pugi::node_pi)
                            continue;
                        if (nazwaWezla(c) == s.runName) {
                            s.read(c);
                            isRow = true;
                        } else {
                            s.run = Section::Run::Ended;
                        }
                    }
                }
                if (!isRow && c.type() != pugi::node_comment) {
                    const PieceArena::Heap heap(arena);
                    kept.append_copy(c);
                }
            }
            for (Section& s : secs)
                if (s.run == Section::Run::Open)
                    s.makeRoom(base + end, fileSize);
        };

        if (!fill())
            return;
        if (auto decoder = decoderFor(QByteArray::fromRawData(window.data(), static_cast<qsizetype>(std::min<size_t>(length, 256))))) {
            if (!source.convert(QByteArray(window.data(), static_cast<qsizetype>(length)), *decoder)) {
                failure = source.errorString();
                return;
            }
            length = 0;
            atEnd = false;
            if (!fill())
                return;
        }
        fileSize = static_cast<std::uint64_t>(source.size());
        if (progress)
            progress->start(static_cast<qint64>(fileSize));

        for (;;) {
            // A piece's worth at a time, so that pieces (and the memory their documents take) stay
            // of that size whatever the window holds.
            const size_t stop = std::min(length, scanned + kPiece);
            const bool last = atEnd && stop == length;
            scanned = scanner.scan(window.data(), stop, scanned, base, last);
            if (!scanner.failure().isEmpty()) {
                failure = scanner.failureLine() ? placed(scanner.failure(), fileName, scanner.failureLine()) : scanner.failure();
                return;
            }
            // More text is read once less than a piece is left to look at.
            const bool refill = !atEnd && length - scanned < kPiece;
            if (!started && scanner.headEnd() > 0) {
                head.assign(window.data(), static_cast<size_t>(scanner.headEnd() - base));
                pieceStart = static_cast<size_t>(scanner.headEnd() - base);
                started = true;
            }
            if (started && parseError.isEmpty()) {
                // Children up to the latest point between two of them, in pieces of a few megabytes.
                const std::uint64_t cut = scanner.cut();
                if (cut > base + pieceStart &&
                    (cut - base - pieceStart >= kPiece || refill || last || scanner.rootEnded())) {
                    parsePiece(static_cast<size_t>(cut - base), scanner.cutLine());
                    pieceStart = static_cast<size_t>(cut - base);
                }
                // What follows the document element's end tag is kept whole (it is a line or two).
                if (scanner.rootEnded() && parseError.isEmpty()) {
                    const std::uint64_t t = scanner.tailStart();
                    const size_t from = t > base + pieceStart ? static_cast<size_t>(t - base) : pieceStart;
                    tail.append(window.data() + from, scanned - from);
                    pieceStart = scanned;
                }
            }
            if (last && scanned >= length)
                break;
            if (!refill)
                continue;
            if (progress)
                progress->step(static_cast<qint64>(base + scanned));
            // Slide the window over what is done, and make it larger when one child fills it.
            // Once the parser has failed, only the scanner's checks go on.
            const size_t keepFrom = !started ? 0 : parseError.isEmpty() ? pieceStart : scanned;
            std::memmove(window.data(), window.data() + keepFrom, length - keepFrom);
            base += keepFrom;
            length -= keepFrom;
            scanned -= keepFrom;
            pieceStart -= std::min(pieceStart, keepFrom);
            if (length == window.size())
                window.grow(length);
            if (!fill())
                return;
        }
        if (!parseError.isEmpty()) {
            failure = parseError;
            return;
        }
        if (!started) {
            // No document element was seen: the parser says what is wrong with the text.
            head.assign(window.data(), length);
        } else if (!scanner.rootEnded()) {
            // The file ends inside the document element.
            tail.assign(window.data() + pieceStart, length - pieceStart);
        }
        // The prolog, the document element with its attributes and what follows it.
        const std::string whole = head + tail;
        const PieceArena::Heap heap(arena); // the skeleton outlives the arena
        const pugi::xml_parse_result parsed = skeleton.load_buffer(whole.data(), whole.size(), kParseOptions, pugi::encoding_utf8);
        const auto lineOf = [&](size_t at) {
            if (at < head.size())
                return 1 + newlines(head.data(), head.data() + at);
            const std::uint64_t first = started && scanner.rootEnded() ? scanner.tailLine() : scanner.cutLine();
            return first + newlines(tail.data(), tail.data() + std::min(at - head.size(), tail.size()));
        };
        if (!parsed || !skeleton.document_element()) {
            failure = parsed ? QStringLiteral("Brak elementu głównego")
                             : parseFailure(parsed, fileName, lineOf(static_cast<size_t>(parsed.offset)));
            return;
        }
        if (started && !scanner.rootEnded()) {
            failure = placed(QStringLiteral("Nieoczekiwany koniec pliku"), fileName, scanner.line());
            return;
        }
    };
    try {
        readAndParse();
    } catch (const std::bad_alloc&) {
        failure = kOutOfMemory;
    }
    struct FinishProgress
    {
        Progress* p;
        ~FinishProgress()
        {
            if (p)
                p->finish();
        }
    } finishProgress{progress};
    if (!failure.isEmpty()) {
        prompter.message(QStringLiteral("Błąd wczytania pliku XML\r") + failure);
        return LoadStatus::OpenFailed;
    }

    // 3: the document element must be JPK, with any prefix.
    pugi::xml_node root = skeleton.document_element();
    if (!NazwaZgodna(nazwaWezla(root), "JPK")) {
        prompter.message(QStringLiteral("Plik XML nie zawiera bloku <JPK>"));
        return LoadStatus::NotJpk;
    }
    // The children that were no rows go back under it, in their order, for the lookups below.
    for (pugi::xml_node c = kept.first_child(); c; c = c.next_sibling())
        root.append_copy(c);
    kept.reset();

    // The header's edit boxes, counted when given a value.
    const auto setText = [&](const char* element, const QString& value) {
        n.naglowek += !value.isEmpty();
        ws.setText(QStringLiteral("ed_") + QLatin1String(element), value);
    };

    // 5: header.
    if (const pugi::xml_node nag = ZnajdzWezelKomunikat(root, "Naglowek", false, prompter)) {
        if (const pugi::xml_node kod = ZnajdzWezelKomunikat(nag, "KodFormularza", false, prompter)) {
            if (WartoscAtrybutu(kod, "kodSystemowy") != "JPK_KR (1)") {
                prompter.message(
                    QStringLiteral("Plik XML nie zawiera odpowiedniego atrybutu KodSystemowy=\"%1\"").arg("JPK_KR (1)"));
                return LoadStatus::WrongSystem;
            }
        }
        setText("DataWytworzeniaJPK", PobierzTekst(nag, "DataWytworzeniaJPK", {}, false, &prompter));
        for (const char* d : {"DataOd", "DataDo"}) {
            const DateValue v = PobierzDate(nag, d);
            n.naglowek += v != 0;
            ws.setDate(QStringLiteral("ed_") + QLatin1String(d),
                       v == 0 ? std::nullopt : std::optional<QDate>(qdateFromDateValue(v)));
        }
        for (const char* t : {"DomyslnyKodWaluty", "KodUrzedu"})
            setText(t, PobierzTekst(nag, t, {}, false, &prompter));
    }

    // 6: entity.
    if (const pugi::xml_node podmiot = ZnajdzWezelKomunikat(root, "Podmiot1", false, prompter)) {
        if (const pugi::xml_node ident = ZnajdzWezelKomunikat(podmiot, "IdentyfikatorPodmiotu", false, prompter)) {
            setText("NIP", PobierzTekst(ident, "NIP", {}, false, &prompter));
            setText("REGON", PobierzTekst(ident, "REGON"));
            setText("PelnaNazwa", PobierzTekst(ident, "PelnaNazwa", {}, false, &prompter));
        }
        if (const pugi::xml_node adres = ZnajdzWezelKomunikat(podmiot, "AdresPodmiotu", false, prompter)) {
            for (const char* t : {"KodKraju", "Wojewodztwo", "Powiat", "Gmina", "Ulica", "NrDomu", "NrLokalu",
                                  "Miejscowosc", "KodPocztowy", "Poczta"})
                setText(t, PobierzTekst(adres, t));
        }
    }

    // 7: the sections in their order; a value that cannot be read stops the load there, keeping
    // the rows before it.
    const auto nextRow = [](pugi::xml_node r) {
        pugi::xml_node k = r.next_sibling();
        while (k && (k.type() == pugi::node_comment || k.type() == pugi::node_pi))
            k = k.next_sibling();
        return k;
    };
    size_t cut = 0, replaced = 0;
    for (Section& s : secs) {
        s.count = 0;
        if (!ws.checked(QString::fromLatin1(s.append)))
            s.target.clear();
        if (s.run == Section::Run::NotFound) {
            // No child of the document element is a row: the first one deeper down starts the run.
            if (const pugi::xml_node first = ZnajdzWezel(root, s.row, false)) {
                s.begin(zeroNull);
                for (pugi::xml_node row = first; row && nazwaWezla(row) == nazwaWezla(first) && s.error.isEmpty();
                     row = nextRow(row))
                    s.read(row);
            }
        }
        if (!s.staged)
            continue;
        try {
            s.target.appendRows(*s.staged);
        } catch (const std::bad_alloc&) {
            prompter.error(kOutOfMemory);
            return LoadStatus::Stopped;
        }
        s.count = s.rows;
        for (const auto& c : s.reader->cuts())
            prompter.message(s.reader->cutMessage(c));
        if (!s.error.isEmpty()) {
            prompter.error(s.error);
            return LoadStatus::Stopped;
        }
        cut += s.reader->cuts().size();
        replaced += s.reader->replaced();
    }

    // 8: the counts.
    // What the tables could not hold as it was is said once, at the end.
    QString changed;
    if (cut)
        changed += QStringLiteral("\r\nTeksty skrócone do rozmiaru pola: %1").arg(cut);
    if (replaced)
        changed += QStringLiteral("\r\nZnaki spoza Windows-1250 zastąpione przez \"?\": %1").arg(replaced);
    prompter.message(QStringLiteral("Wczytano pozycji ZOiS:%1, Dziennik:%2, Zapisy:%3")
                         .arg(n.zois)
                         .arg(n.dziennik)
                         .arg(n.zapisy) +
                     changed);
    return LoadStatus::Loaded;
}

} // namespace tabulo::jpk
