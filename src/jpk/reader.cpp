#include "reader.h"

#include "qzxml.h"

#include "core/codepage.h"
#include "core/error.h"
#include "core/prompter.h"
#include "core/workspace.h"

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
#include <sys/mman.h>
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

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ')
        s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ')
        s.remove_suffix(1);
    return s;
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
    RowReader(LedgerTable& table, Prompter& prompter, bool trim, bool floatZeroExNull)
        : m_table(table), m_prompter(prompter), m_trim(trim), m_zeroNull(floatZeroExNull)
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
                text = trimmed(text);
            WczytajWartoscPola(r, column(i, name), name, text);
        }
        m_table.post();
    }

    void cancel() { m_table.cancel(); }
    /// Texts cut to their field's size, and characters Windows-1250 has no place for.
    [[nodiscard]] size_t cut() const { return m_cut; }
    [[nodiscard]] size_t replaced() const { return m_replaced; }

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
            if (len > f.size) {
                ++m_cut;
                m_prompter.message(QStringLiteral("Do pola %1[%2] wczytywana wartość ma długość %3 !")
                                       .arg(f.name)
                                       .arg(f.size)
                                       .arg(len));
            }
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
    Prompter& m_prompter;
    bool m_trim;
    bool m_zeroNull;
    std::vector<Slot> m_cache;
    std::string m_bytes;
    std::string m_text;
    size_t m_cut = 0;
    size_t m_replaced = 0;
};

// Memory for one load that the kernel may back with huge pages. A million-row file and its
// gigabyte of DOM nodes cost more to fault in page by page (4 KiB) than to parse.
class BigBlock
{
public:
    explicit BigBlock(size_t size) : m_size(size)
    {
        void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            throw std::bad_alloc();
        m_data = static_cast<char*>(p);
#ifdef MADV_HUGEPAGE
        madvise(p, size, MADV_HUGEPAGE);
#endif
    }
    ~BigBlock() { munmap(m_data, m_size); }
    BigBlock(const BigBlock&) = delete;
    BigBlock& operator=(const BigBlock&) = delete;
    [[nodiscard]] char* data() const { return m_data; }
    [[nodiscard]] size_t size() const { return m_size; }

private:
    char* m_data;
    size_t m_size;
};

// pugixml takes its pages (32 KiB and up) from this arena while one load runs: they come out of
// large blocks and are all released together when the load ends. pugixml's allocation functions
// are global, so loads are serialised; the program uses pugixml on one thread only.
class DomArena
{
public:
    DomArena() : m_lock(s_loadMutex)
    {
        m_previousAllocate = pugi::get_memory_allocation_function();
        m_previousDeallocate = pugi::get_memory_deallocation_function();
        s_current = this;
        pugi::set_memory_management_functions(&allocate, &deallocate);
    }
    // Call only after every document of the load is destroyed.
    ~DomArena()
    {
        pugi::set_memory_management_functions(m_previousAllocate, m_previousDeallocate);
        s_current = nullptr;
    }
    DomArena(const DomArena&) = delete;
    DomArena& operator=(const DomArena&) = delete;

private:
    static void* allocate(size_t size)
    {
        DomArena* a = s_current;
        std::lock_guard<std::mutex> guard(a->m_mutex);
        size = (size + 15) & ~size_t(15);
        if (size > a->m_left) {
            constexpr size_t kBlock = size_t(64) << 20;
            try {
                a->m_blocks.push_back(std::make_unique<BigBlock>(size > kBlock ? size : kBlock));
            } catch (const std::bad_alloc&) {
                return nullptr;
            }
            a->m_next = a->m_blocks.back()->data();
            a->m_left = a->m_blocks.back()->size();
        }
        void* p = a->m_next;
        a->m_next += size;
        a->m_left -= size;
        return p;
    }
    static void deallocate(void* p)
    {
        DomArena* a = s_current;
        {
            std::lock_guard<std::mutex> guard(a->m_mutex);
            for (const auto& b : a->m_blocks)
                if (static_cast<char*>(p) >= b->data() && static_cast<char*>(p) < b->data() + b->size())
                    return; // released with the arena
        }
        a->m_previousDeallocate(p);
    }

    static inline std::mutex s_loadMutex;
    static inline DomArena* s_current = nullptr;
    std::lock_guard<std::mutex> m_lock;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<BigBlock>> m_blocks;
    char* m_next = nullptr;
    size_t m_left = 0;
    pugi::allocation_function m_previousAllocate = nullptr;
    pugi::deallocation_function m_previousDeallocate = nullptr;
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

// What the parser does not check itself: the text is UTF-8, and every reference names a
// character or one of the five entities of XML. Any other entity is not expanded here, and
// keeping "&x;" as text would change the value. Comments, CDATA, processing instructions and
// the document type are not searched for references. Empty when the text passes.
QString checkDocumentText(const char* text, size_t n)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    size_t line = 1;
    const auto at = [&](size_t i, std::string_view s) {
        return n - i >= s.size() && std::memcmp(p + i, s.data(), s.size()) == 0;
    };
    enum class In { Markup, Comment, CData, Pi, Doctype } in = In::Markup;
    int brackets = 0;
    // Bytes that need no look outside comments and the like: the bulk of a file.
    static const auto plain = [] {
        std::array<bool, 256> t{};
        for (int b = 0; b < 0x80; ++b)
            t[static_cast<size_t>(b)] = b != '<' && b != '&' && b != '\n';
        return t;
    }();
    for (size_t i = 0; i < n;) {
        if (in == In::Markup)
            while (i < n && plain[p[i]])
                ++i;
        if (i == n)
            break;
        const unsigned char c = p[i];
        if (c >= 0x80) {
            const size_t len = utf8Length(p + i, n - i);
            if (len == 0)
                return QStringLiteral("Niepoprawny znak UTF-8 (bajt %1, wiersz %2)").arg(i).arg(line);
            i += len;
            continue;
        }
        if (c == '\n')
            ++line;
        switch (in) {
        case In::Markup:
            if (c == '<') {
                if (at(i, "<!--")) {
                    in = In::Comment;
                    i += 4;
                    continue;
                }
                if (at(i, "<![CDATA[")) {
                    in = In::CData;
                    i += 9;
                    continue;
                }
                if (at(i, "<?"))
                    in = In::Pi;
                else if (at(i, "<!DOCTYPE"))
                    in = In::Doctype;
            } else if (c == '&') {
                size_t e = i + 1;
                while (e < n && e - i <= 64 && p[e] != ';' && p[e] != '<' && p[e] != '&' && p[e] > ' ')
                    ++e;
                const std::string_view name(text + i + 1, e < n && p[e] == ';' ? e - i - 1 : 0);
                const bool known = name == "lt" || name == "gt" || name == "amp" || name == "apos" ||
                                   name == "quot" || (name.size() > 1 && name[0] == '#');
                if (!known) {
                    const std::string_view shown(text + i, std::min<size_t>(e + 1, n) - i);
                    return QStringLiteral("Odwołanie do nieznanej encji \"%1\" (wiersz %2)")
                        .arg(QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size())))
                        .arg(line);
                }
            }
            break;
        case In::Comment:
            if (at(i, "-->")) {
                in = In::Markup;
                i += 3;
                continue;
            }
            break;
        case In::CData:
            if (at(i, "]]>")) {
                in = In::Markup;
                i += 3;
                continue;
            }
            break;
        case In::Pi:
            if (at(i, "?>")) {
                in = In::Markup;
                i += 2;
                continue;
            }
            break;
        case In::Doctype:
            if (c == '[')
                ++brackets;
            else if (c == ']')
                --brackets;
            else if (c == '>' && brackets <= 0)
                in = In::Markup;
            break;
        }
        ++i;
    }
    return {};
}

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

LoadStatus loadJpk(Workspace& ws, Prompter& prompter, const QString& fileName, LoadCounts* counts, Progress* progress)
{
    LoadCounts local;
    LoadCounts& n = counts ? *counts : local;
    n = {};

    // 2: the file into a compact DOM (no whitespace nodes, texts kept in their elements). Reading
    // and parsing touch nothing of the workspace, so a window may run them aside and keep painting.
    std::unique_ptr<BigBlock> buffer;
    QByteArray converted;
    QString failure;
    const DomArena arena;
    pugi::xml_document doc;
    const auto readAndParse = [&] {
        QFile f(fileName);
        if (!f.open(QIODevice::ReadOnly)) {
            failure = f.errorString();
            return;
        }
        // A pipe or a process substitution has no size: it is read to its end first.
        QByteArray streamed;
        if (f.isSequential()) {
            try {
                for (QByteArray chunk; !(chunk = f.read(1 << 20)).isEmpty();)
                    streamed.append(chunk);
            } catch (const std::bad_alloc&) {
                failure = QStringLiteral("Za mało pamięci");
                return;
            }
        }
        const auto size = static_cast<size_t>(f.isSequential() ? streamed.size() : f.size());
        try {
            buffer = std::make_unique<BigBlock>(size + 1);
        } catch (const std::bad_alloc&) {
            failure = kOutOfMemory;
            return;
        }
        char* text = buffer->data();
        size_t length = 0;
        if (f.isSequential()) {
            std::memcpy(text, streamed.constData(), size);
            length = size;
            streamed = QByteArray();
        }
        while (length < size) {
            const qint64 got = f.read(text + length, static_cast<qint64>(size - length));
            if (got <= 0)
                break;
            length += static_cast<size_t>(got);
        }
        if (length != size) {
            failure = f.errorString();
            return;
        }
        f.close();

        // An 8-bit code page that pugixml does not know is turned into UTF-8 first.
        pugi::xml_encoding encoding = pugi::encoding_auto;
        const QByteArray start =
            QByteArray::fromRawData(text, static_cast<qsizetype>(std::min<size_t>(length, 256)));
        const BomInfo bom = detectBom(start);
        if (!bom.found) {
            const QByteArray declared = declaredEncoding(start);
            if (!declared.isEmpty() && declared != "utf-8" && declared != "utf8" && !declared.startsWith("utf-16")) {
                QStringDecoder decoder(declared.constData());
                if (decoder.isValid()) {
                    converted = QString(decoder.decode(QByteArrayView(text, static_cast<qsizetype>(length)))).toUtf8();
                    buffer.reset();
                    text = converted.data();
                    length = static_cast<size_t>(converted.size());
                    encoding = pugi::encoding_utf8;
                }
            }
        }

        // UTF-16 text (seldom seen in these files) is left to the parser as it is.
        if (!bom.found || bom.encoding == TextEncoding::Utf8 || encoding == pugi::encoding_utf8) {
            failure = checkDocumentText(text, length);
            if (!failure.isEmpty())
                return;
        }
        const unsigned int options = pugi::parse_default | pugi::parse_comments | pugi::parse_pi |
                                     pugi::parse_embed_pcdata | pugi::parse_ws_pcdata_single;
        const pugi::xml_parse_result parsed = doc.load_buffer_inplace(text, length, options, encoding);
        if (parsed.status == pugi::status_out_of_memory)
            failure = kOutOfMemory;
        else if (!parsed || !doc.document_element())
            failure = parsed ? QStringLiteral("Brak elementu głównego")
                             : QStringLiteral("%1 (bajt %2)").arg(QString::fromUtf8(parsed.description())).arg(parsed.offset);
    };
    const auto guarded = [&] {
        try {
            readAndParse();
        } catch (const std::bad_alloc&) {
            failure = kOutOfMemory;
        }
    };
    if (progress)
        progress->runAside(guarded);
    else
        guarded();
    if (!failure.isEmpty()) {
        prompter.message(QStringLiteral("Błąd wczytania pliku XML\r") + failure);
        return LoadStatus::OpenFailed;
    }

    // 3: the document element must be JPK, with any prefix.
    const pugi::xml_node root = doc.document_element();
    if (!NazwaZgodna(nazwaWezla(root), "JPK")) {
        prompter.message(QStringLiteral("Plik XML nie zawiera bloku <JPK>"));
        return LoadStatus::NotJpk;
    }

    // 5: header.
    if (const pugi::xml_node nag = ZnajdzWezelKomunikat(root, "Naglowek", false, prompter)) {
        if (const pugi::xml_node kod = ZnajdzWezelKomunikat(nag, "KodFormularza", false, prompter)) {
            if (WartoscAtrybutu(kod, "kodSystemowy") != "JPK_KR (1)") {
                prompter.message(
                    QStringLiteral("Plik XML nie zawiera odpowiedniego atrybutu KodSystemowy=\"%1\"").arg("JPK_KR (1)"));
                return LoadStatus::WrongSystem;
            }
        }
        ws.setText(QStringLiteral("ed_DataWytworzeniaJPK"), PobierzTekst(nag, "DataWytworzeniaJPK", {}, false, &prompter));
        for (const char* d : {"DataOd", "DataDo"}) {
            const DateValue v = PobierzDate(nag, d);
            ws.setDate(QStringLiteral("ed_") + QLatin1String(d),
                       v == 0 ? std::nullopt : std::optional<QDate>(qdateFromDateValue(v)));
        }
        for (const char* t : {"DomyslnyKodWaluty", "KodUrzedu"})
            ws.setText(QStringLiteral("ed_") + QLatin1String(t), PobierzTekst(nag, t, {}, false, &prompter));
    }

    // 6: entity.
    if (const pugi::xml_node podmiot = ZnajdzWezelKomunikat(root, "Podmiot1", false, prompter)) {
        if (const pugi::xml_node ident = ZnajdzWezelKomunikat(podmiot, "IdentyfikatorPodmiotu", false, prompter)) {
            ws.setText(QStringLiteral("ed_NIP"), PobierzTekst(ident, "NIP", {}, false, &prompter));
            ws.setText(QStringLiteral("ed_REGON"), PobierzTekst(ident, "REGON"));
            ws.setText(QStringLiteral("ed_PelnaNazwa"), PobierzTekst(ident, "PelnaNazwa", {}, false, &prompter));
        }
        if (const pugi::xml_node adres = ZnajdzWezelKomunikat(podmiot, "AdresPodmiotu", false, prompter)) {
            for (const char* t : {"KodKraju", "Wojewodztwo", "Powiat", "Gmina", "Ulica", "NrDomu", "NrLokalu",
                                  "Miejscowosc", "KodPocztowy", "Poczta"})
                ws.setText(QStringLiteral("ed_") + QLatin1String(t), PobierzTekst(adres, t));
        }
    }

    // 7: the sections, each the run of same-named siblings from the first row found; comments
    // and processing instructions between rows belong to no row and do not end the run.
    const auto nextRow = [](pugi::xml_node r) {
        pugi::xml_node k = r.next_sibling();
        while (k && (k.type() == pugi::node_comment || k.type() == pugi::node_pi))
            k = k.next_sibling();
        return k;
    };
    struct Sec
    {
        const char* row;
        LedgerTable& table;
        const char* append;
        bool trim;
        int& count;
    };
    Sec secs[] = {{"ZOiS", ws.zois(), "chb_ZOiS_append", true, n.zois},
                  {"Dziennik", ws.dziennik(), "chb_DZ_append", false, n.dziennik},
                  {"KontoZapis", ws.kontoZapis(), "chb_KZ_append", false, n.zapisy}};
    const bool zeroNull = ws.checked(QStringLiteral("chb_FloatZeroExNull"));
    // The gauge runs over the rows of all three sections.
    qint64 done = 0;
    if (progress) {
        qint64 total = 0;
        for (const Sec& s : secs) {
            const pugi::xml_node first = ZnajdzWezel(root, s.row, false);
            for (pugi::xml_node r = first; r && nazwaWezla(r) == nazwaWezla(first); r = nextRow(r))
                ++total;
        }
        progress->start(total);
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
    size_t cut = 0, replaced = 0;
    for (Sec& s : secs) {
        pugi::xml_node row = ZnajdzWezel(root, s.row, false);
        s.count = 0;
        if (!ws.checked(QString::fromLatin1(s.append)))
            s.table.clear();
        RowReader reader(s.table, prompter, s.trim, zeroNull);
        // Room for the whole run at once: a million rows should not regrow the columns.
        qsizetype run = 0;
        for (pugi::xml_node r = row; r; r = nextRow(r)) {
            if (nazwaWezla(r) != nazwaWezla(row))
                break;
            ++run;
        }
        try {
            s.table.reserve(s.table.rowCount() + run);
        } catch (const std::bad_alloc&) {
            prompter.error(kOutOfMemory);
            return LoadStatus::Stopped;
        }
        while (row) {
            ++s.count;
            try {
                reader.read(row);
            } catch (const TabuloError& e) {
                reader.cancel();
                --s.count;
                prompter.error(e.message());
                return LoadStatus::Stopped;
            } catch (const std::bad_alloc&) {
                reader.cancel();
                --s.count;
                prompter.error(kOutOfMemory);
                return LoadStatus::Stopped;
            }
            if (progress)
                progress->step(++done);
            const pugi::xml_node next = nextRow(row);
            row = next && nazwaWezla(next) == nazwaWezla(row) ? next : pugi::xml_node();
        }
        cut += reader.cut();
        replaced += reader.replaced();
    }

    finishProgress.p = nullptr;
    if (progress)
        progress->finish();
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
