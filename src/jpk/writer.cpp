#include "writer.h"
#include "writerinternal.h"

#include "jpktemplate.h"
#include "xml/qzxml.h"

#include "core/codepage.h"
#include "core/error.h"
#include "core/filewrite.h"
#include "core/platform.h"
#include "core/prompter.h"
#include "core/workspace.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <charconv>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <pugixml.hpp>
#include <thread>
#include <vector>

namespace tabulo::jpk {

using namespace tabulo::xml;

namespace internal {

// The escaped UTF-8 form of each byte of a table's text, as pugixml prints element text with the
// output flags used here: markup characters as entities, control characters left out. Windows-1250
// bytes become UTF-8 on the way; UTF-8 bytes from 0x80 up go out as they are.
struct EscapeTable
{
    std::array<std::array<char, 7>, 256> bytes{}; // length in [6]
    std::array<bool, 256> plain{};

    explicit EscapeTable(CellText text)
    {
        for (int b = 0; b < 256; ++b) {
            std::string s;
            if (b == '&')
                s = "&amp;";
            else if (b == '<')
                s = "&lt;";
            else if (b == '>')
                s = "&gt;";
            else if (b < 32 && b != '\t' && b != '\n' && b != '\r')
                s.clear();
            else if (text == CellText::Utf8)
                s.push_back(static_cast<char>(b));
            else
                cp1250::appendUtf8(std::string_view(reinterpret_cast<const char*>(&b), 1), s);
            auto& slot = bytes[static_cast<size_t>(b)];
            std::copy(s.begin(), s.end(), slot.begin());
            slot[6] = static_cast<char>(s.size());
            plain[static_cast<size_t>(b)] = s.size() == 1 && s[0] == static_cast<char>(b);
        }
    }

    void append(std::string_view text, std::string& out) const
    {
        const char* p = text.data();
        const char* end = p + text.size();
        while (p < end) {
            const char* run = p;
            while (p < end && plain[static_cast<unsigned char>(*p)])
                ++p;
            out.append(run, static_cast<size_t>(p - run));
            if (p < end) {
                const auto& slot = bytes[static_cast<unsigned char>(*p)];
                out.append(slot.data(), static_cast<size_t>(slot[6]));
                ++p;
            }
        }
    }
};

const EscapeTable& escapes(CellText text)
{
    static const EscapeTable cp1250(CellText::Windows1250);
    static const EscapeTable utf8(CellText::Utf8);
    return text == CellText::Utf8 ? utf8 : cp1250;
}

void appendEscaped(CellText text, std::string_view bytes, std::string& out) { escapes(text).append(bytes, out); }

QString amountFault(AmountSum cents)
{
    return QStringLiteral("(najwyżej 18 cyfr, w tym 2 po przecinku): %1").arg(QString::fromLatin1(amountText(cents)));
}

// Writes the rows of one section as pugixml would print copies of the template row at depth 1.
class RowPrinter
{
public:
    RowPrinter(pugi::xml_node pattern, const LedgerTable& table, bool numbered)
        : m_table(table), m_escapes(escapes(table.cellText()))
    {
        // The row's own tags come from pugixml, so attributes are printed exactly as it does.
        pugi::xml_document scratch;
        pugi::xml_node e = scratch.append_child(pattern.name());
        for (pugi::xml_attribute a = pattern.first_attribute(); a; a = a.next_attribute())
            e.append_copy(a);
        StringWriter empty(m_emptyTag);
        e.print(empty, kIndent, outputFormat(), pugi::encoding_utf8, 1);
        e.append_child("x");
        std::string full;
        StringWriter w(full);
        e.print(w, kIndent, outputFormat(), pugi::encoding_utf8, 1);
        m_startTag = full.substr(0, full.find('\n') + 1);
        m_endTag = full.substr(full.rfind('\n', full.size() - 2) + 1);

        bool first = numbered;
        for (pugi::xml_node c = pattern.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element)
                continue;
            Child ch;
            ch.element = c.name();
            ch.open = std::string(kIndent) + kIndent + "<" + c.name() + ">";
            ch.close = std::string("</") + c.name() + ">\n";
            ch.running = first;
            ch.col = first ? -1 : fieldForElement(table, c.name());
            ch.type = ch.col >= 0 ? table.field(ch.col).type : FieldType::String;
            first = false;
            m_children.push_back(std::move(ch));
        }
    }

    // Every amount the rows would print must fit the amount type; the first that does not stops
    // the generation before anything is written.
    void checkAmounts(const char* section) const
    {
        for (const Child& c : m_children) {
            if (c.col < 0 || c.type != FieldType::Float)
                continue;
            for (qsizetype r = 0; r < m_table.rowCount(); ++r)
                if (const Amount a = m_table.amount(r, c.col); !fitsAmount(a.cents()))
                    throw TabuloError(QStringLiteral("Kwota <%1> w wierszu %2 sekcji %3 nie mieści się w pliku JPK ")
                                          .arg(QString::fromUtf8(c.element))
                                          .arg(r + 1)
                                          .arg(QLatin1String(section))
                                      + amountFault(a.cents()));
        }
    }

    void print(qsizetype row, qint64 k, std::string& out) const
    {
        const size_t start = out.size();
        out += m_startTag;
        bool any = false;
        char buf[336];
        for (const Child& c : m_children) {
            if (c.running) {
                const auto r = std::to_chars(buf, buf + sizeof buf, k);
                put(c, std::string_view(buf, static_cast<size_t>(r.ptr - buf)), out);
                any = true;
                continue;
            }
            if (c.col < 0 || m_table.isNull(row, c.col))
                continue;
            switch (c.type) {
            case FieldType::String: {
                const std::string_view s = m_table.stringBytes(row, c.col);
                if (s.empty())
                    continue;
                const size_t before = out.size();
                out += c.open;
                const size_t text = out.size();
                m_escapes.append(s, out);
                // Only characters the file leaves out: no element, as for an empty text.
                if (out.size() == text) {
                    out.resize(before);
                    continue;
                }
                out += c.close;
                break;
            }
            case FieldType::Integer: {
                const auto r = std::to_chars(buf, buf + sizeof buf, m_table.integer(row, c.col));
                put(c, std::string_view(buf, static_cast<size_t>(r.ptr - buf)), out);
                break;
            }
            case FieldType::Float:
                put(c, std::string_view(buf, writeAmount(m_table.amount(row, c.col).cents(), buf)), out);
                break;
            case FieldType::Date:
                formatDate(m_table.date(row, c.col), buf);
                put(c, std::string_view(buf, 10), out);
                break;
            }
            any = true;
        }
        if (any) {
            out += m_endTag;
        } else {
            out.resize(start);
            out += m_emptyTag;
        }
    }

private:
    struct Child
    {
        std::string element, open, close;
        int col = -1;
        FieldType type = FieldType::String;
        bool running = false;
    };

    static void put(const Child& c, std::string_view text, std::string& out)
    {
        out += c.open;
        out += text;
        out += c.close;
    }

    const LedgerTable& m_table;
    const EscapeTable& m_escapes;
    std::string m_startTag, m_endTag, m_emptyTag;
    std::vector<Child> m_children;
};

// One section of the file: its description, its table, its template row and control element,
// and the printer of its rows once it has rows.
struct Section
{
    const SectionSpec* spec;
    LedgerTable* table;
    pugi::xml_node rowNode{};
    pugi::xml_node ctrlNode{};
    std::optional<RowPrinter> printer{};

    [[nodiscard]] bool numbered() const { return *spec->numberElement != '\0'; }
};

AmountSum columnSum(const LedgerTable& t, const char* field)
{
    const int col = fieldForElement(t, field);
    return col < 0 ? 0 : t.amountTotal(col);
}

std::string utf8(const QString& s)
{
    const QByteArray b = s.toUtf8();
    return std::string(b.constData(), static_cast<size_t>(b.size()));
}

// A header value as the file holds it: the control characters the output leaves out are gone
// first, so that a value made only of them is left out like an empty one.
std::string headerValue(const QString& s)
{
    std::string v = utf8(s);
    std::erase_if(v, [](char c) { return static_cast<unsigned char>(c) < 32 && c != '\t' && c != '\n' && c != '\r'; });
    return v;
}

QString placeholder(int i) { return QStringLiteral("tabulo-rows-%1").arg(i); }

// Why a file could not be opened for writing, in the user's words, with the system's reason.
QString openFailure(const QString& name, const QString& reason)
{
    const QFileInfo fi(name);
    if (fi.isDir())
        return QStringLiteral("Pod tą nazwą istnieje folder (%1)").arg(reason);
    const QFileInfo dir(fi.absolutePath());
    if (!dir.isDir())
        return QStringLiteral("Folder docelowy %1 nie istnieje albo nie jest folderem (%2)")
            .arg(dir.filePath(), reason);
    return reason;
}

void setControlSum(pugi::xml_node ctrl, const char* element, AmountSum sum)
{
    if (!fitsAmount(sum))
        throw TabuloError(QStringLiteral("Suma kontrolna <%1> nie mieści się w pliku JPK ").arg(QLatin1String(element))
                          + amountFault(sum));
    setAmountAt(ctrl, element, sum);
}

// The system's reason for a failed write (a full disk, a file-size limit): Qt's own text may
// not name it.
QString writeFailure(const QSaveFile& file)
{
    const int e = errno;
    if (e == 0)
        return fileErrorText(file);
    const QString qt = file.errorString();
    const QString sys = QString::fromLocal8Bit(std::strerror(e));
    return qt.contains(sys) ? fileErrorText(file, e) : systemErrorText(e);
}

// Writes buffers on a thread of its own, so that printing the next rows overlaps with the
// system copying the last ones into the file, which is most of the time for a large file. The
// buffers go back and forth, so their memory is reused rather than touched anew.
class BackgroundWriter
{
public:
    explicit BackgroundWriter(QSaveFile& file) : m_file(file), m_thread([this] { run(); }) {}
    ~BackgroundWriter() { stop(); }
    BackgroundWriter(const BackgroundWriter&) = delete;
    BackgroundWriter& operator=(const BackgroundWriter&) = delete;

    /// Takes buf's bytes and gives back an empty buffer; throws when an earlier write failed.
    void write(std::string& buf)
    {
        std::unique_lock lock(m_mutex);
        m_taken.wait(lock, [this] { return !m_hasPending; });
        if (m_failed)
            throw TabuloError(m_failure);
        m_pending.swap(buf);
        buf.clear();
        m_hasPending = true;
        m_ready.notify_one();
    }

    /// Waits until everything is written; throws when a write failed.
    void finish()
    {
        stop();
        if (m_failed)
            throw TabuloError(m_failure);
    }

private:
    void stop()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_ready.notify_one();
        if (m_thread.joinable())
            m_thread.join();
    }

    void run()
    {
        std::string current;
        for (;;) {
            {
                std::unique_lock lock(m_mutex);
                m_ready.wait(lock, [this] { return m_hasPending || m_stopping; });
                if (!m_hasPending)
                    return;
                current.swap(m_pending);
                m_hasPending = false;
            }
            m_taken.notify_one();
            errno = 0;
            if (!m_failed && !current.empty() &&
                m_file.write(current.data(), static_cast<qint64>(current.size())) != static_cast<qint64>(current.size())) {
                QString failure;
                try {
                    failure = writeFailure(m_file);
                } catch (const std::bad_alloc&) {
                    failure = kOutOfMemory;
                }
                const std::lock_guard lock(m_mutex);
                m_failure = failure;
                m_failed = true;
            }
            current.clear();
        }
    }

    QSaveFile& m_file;
    std::mutex m_mutex;
    std::condition_variable m_ready, m_taken;
    std::string m_pending;
    bool m_hasPending = false;
    bool m_stopping = false;
    bool m_failed = false;
    QString m_failure;
    std::thread m_thread;
};

} // namespace internal

using namespace internal;

QString outputFault(const QString& path)
{
    const QString kind = platform::specialFileKind(path);
    if (kind.isEmpty())
        return {};
    return QStringLiteral("Pod tą nazwą istnieje %1, a nie zwykły plik; pozostawiono go bez zmian").arg(kind);
}

unsigned int outputFormat() { return pugi::format_indent | pugi::format_skip_control_chars; }

int fieldForElement(const LedgerTable& table, std::string_view element)
{
    const QString name = QString::fromUtf8(element.data(), static_cast<qsizetype>(element.size()));
    for (int i = 0; i < table.fieldCount(); ++i)
        if (table.field(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

std::string cellXmlText(const LedgerTable& table, qsizetype row, int col)
{
    if (col < 0 || table.isNull(row, col))
        return {};
    switch (table.field(col).type) {
    case FieldType::String: {
        if (table.cellText() == CellText::Utf8)
            return std::string(table.stringBytes(row, col));
        std::string s;
        cp1250::appendUtf8(table.stringBytes(row, col), s);
        return s;
    }
    case FieldType::Integer:
        return std::to_string(table.integer(row, col));
    case FieldType::Float:
        return amountText(table.amount(row, col));
    case FieldType::Date:
        return formatDate(table.date(row, col));
    }
    return {};
}

QString timeStamp(const QDateTime& when) { return when.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")); }

void stampCreationTime(Workspace& ws, const QDateTime& when)
{
    for (const HeaderFieldSpec& h : ws.document().header)
        if (h.role == HeaderRole::Stamp)
            ws.setHeader(h, timeStamp(when));
}

FileNameFix fileNameRule(const QString& path)
{
    qsizetype cut = -1;
    for (qsizetype i = path.size() - 1; i >= 0; --i)
        if (path[i] == u'/' || path[i] == u'\\') {
            cut = i;
            break;
        }
    const QString folder = path.left(cut + 1);
    const QString oldName = path.mid(cut + 1);

    QString name = oldName;
    const qsizetype dot = name.lastIndexOf(u'.');
    name = (dot >= 0 ? name.left(dot) : name) + QStringLiteral(".xml");
    const QString withExt = name;
    while (name.size() < 5)
        name.prepend(u'x');
    while (name.size() > 55)
        name.remove(0, 1);
    for (QChar& c : name) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' ||
                        u == '.' || u == '-';
        if (!ok)
            c = u'_';
    }
    FileNameFix fix{folder + name, name != withExt, {}};
    if (fix.changed)
        fix.message = QStringLiteral("Skorygowano nazwę pliku na zgodną z XSD:\r\n"
                                     "<xs:pattern value=\"[a-zA-Z0-9_\\.\\-]{5,55}\"/>\r\nbyło:") +
                      oldName + QStringLiteral("\r\njest:") + name;
    return fix;
}

void applyFileNameRule(Workspace& ws, Prompter& prompter)
{
    const FileNameFix fix = fileNameRule(ws.text(Setting::OutputFile));
    if (fix.changed)
        prompter.message(fix.message);
    ws.setText(Setting::OutputFile, fix.path);
}

namespace internal {

// A FIFO or a device is never asked about: it is refused and left as it is. A folder is
// refused when the file is opened, with a message of its own.
bool refused(const QString& name, Prompter& prompter)
{
    const QString fault = QFileInfo(name).isDir() ? QString() : outputFault(name);
    if (!fault.isEmpty())
        prompter.message(QStringLiteral("Błąd zapisu JPK do:") + name + u'\r' + fault);
    return !fault.isEmpty();
}

bool mayReplace(const QString& name, Prompter& prompter, const char* document)
{
    return !QFileInfo::exists(name) ||
           prompter.question(QStringLiteral("Generowanie piku dla ") + QString::fromUtf8(document),
                             QStringLiteral("Plik o podanej nazwie %1 istnieje, wymienić go na nowy (nadpisać) ?")
                                 .arg(name));
}

// A file name, and a Yes before an existing file is replaced; nothing when the command goes on.
std::optional<GenerateStatus> confirmFileName(Workspace& ws, Prompter& prompter, const char* document)
{
    const QString fileName = ws.text(Setting::OutputFile);
    if (fileName.isEmpty())
        return GenerateStatus::NoFileName;
    if (refused(fileName, prompter))
        return GenerateStatus::SaveError;
    if (!mayReplace(fileName, prompter, document))
        return GenerateStatus::NotReplaced;
    return std::nullopt;
}

// The template, declared as UTF-8; false when it does not parse (said).
bool loadTemplate(pugi::xml_document& doc, const QString& text, Prompter& prompter)
{
    const QByteArray bytes = text.toUtf8();
    const pugi::xml_parse_result r =
        doc.load_buffer(bytes.constData(), static_cast<size_t>(bytes.size()),
                        pugi::parse_default | pugi::parse_declaration | pugi::parse_comments | pugi::parse_pi,
                        pugi::encoding_utf8);
    if (!r || !doc.document_element()) {
        const QString why = r ? QStringLiteral("Brak elementu głównego") : QString::fromUtf8(r.description());
        prompter.message(QStringLiteral("Błąd załadowania wzorca XML\r") + why);
        return false;
    }
    pugi::xml_node decl = doc.first_child();
    if (decl.type() != pugi::node_declaration) {
        decl = doc.prepend_child(pugi::node_declaration);
        decl.append_attribute("version") = "1.0";
    }
    pugi::xml_attribute enc = decl.attribute("encoding");
    if (!enc)
        enc = decl.append_attribute("encoding");
    enc.set_value("UTF-8");
    return true;
}

// The header's values into the template, each below its parent path; false when a parent is
// missing (said). The creation time is stamped just before its element is set; fixed elements
// keep the template's text.
bool fillHeader(Workspace& ws, Prompter& prompter, pugi::xml_node root, const GenerateOptions& options)
{
    ElementPaths parents(root, prompter);
    bool stamped = false;
    for (const HeaderFieldSpec& h : ws.document().header) {
        if (h.role == HeaderRole::Fixed)
            continue;
        const pugi::xml_node parent = parents.find(h.parent);
        if (!parent)
            return false;
        if (h.role == HeaderRole::Stamp && !stamped) {
            stampCreationTime(ws, options.now ? options.now() : QDateTime::currentDateTime());
            stamped = true;
        }
        if (h.kind == ControlKind::Date) {
            const auto date = ws.headerDate(h);
            setDateAt(parent, h.element, date && date->isValid() ? dateValueFromQDate(*date) : 0, &prompter);
        } else {
            setTextAt(parent, h.element, headerValue(ws.header(h)), true, &prompter);
        }
    }
    return true;
}

// The sections' template rows, then their control elements; false when any is missing (each
// one said).
bool findSections(pugi::xml_node root, std::vector<Section>& sections, Prompter& prompter)
{
    bool missing = false;
    for (Section& s : sections) {
        s.rowNode = findNodeOrSay(root, s.spec->rowElement, false, prompter);
        missing |= !s.rowNode;
    }
    for (Section& s : sections)
        if (*s.spec->controlElement) {
            s.ctrlNode = findNodeOrSay(root, s.spec->controlElement, false, prompter);
            missing |= !s.ctrlNode;
        }
    return !missing;
}

// A section's control values: its row count and the sums of the stored values.
void setControls(const Section& s, Prompter& prompter)
{
    const std::string count = std::to_string(s.table->rowCount());
    for (const ControlSpec& c : s.spec->controls) {
        switch (c.kind) {
        case ControlSum::RowCount:
            setTextAt(s.ctrlNode, c.element, count, false, &prompter);
            break;
        case ControlSum::Sum:
            setControlSum(s.ctrlNode, c.element, columnSum(*s.table, c.field));
            break;
        }
    }
}

// Each section's template row gives way to a marker where its rows will be streamed, and its
// control values are set; a section without rows leaves neither its row nor its control element.
void prepareSections(pugi::xml_node root, std::vector<Section>& sections, Prompter& prompter)
{
    for (size_t i = 0; i < sections.size(); ++i) {
        Section& s = sections[i];
        if (s.table->rowCount() == 0) {
            root.remove_child(s.spec->rowElement);
            if (*s.spec->controlElement)
                root.remove_child(s.spec->controlElement);
            continue;
        }
        s.printer.emplace(s.rowNode, *s.table, s.numbered());
        s.printer->checkAmounts(s.spec->rowElement);
        root.insert_child_before(pugi::node_comment, s.rowNode)
            .set_value(utf8(placeholder(static_cast<int>(i))).c_str());
        root.remove_child(s.rowNode);
        setControls(s, prompter);
    }
}

// The file, complete or not at all: the filled template with each section's rows streamed in
// at its marker. A failure throws; a previous file of the name is left as it was.
void writeFile(const pugi::xml_document& doc, const std::vector<Section>& sections, const QString& fileName,
               Progress& progress)
{
    std::string head;
    {
        StringWriter w(head);
        doc.save(w, kIndent, outputFormat(), pugi::encoding_utf8);
    }
    std::vector<std::string> markers;
    std::vector<const Section*> streamed;
    for (size_t i = 0; i < sections.size(); ++i) {
        const Section& s = sections[i];
        if (s.table->rowCount() == 0)
            continue;
        if (!s.printer)
            throw TabuloError(
                QStringLiteral("Wewnętrzny błąd wzorca sekcji %1").arg(QLatin1String(s.spec->rowElement)));
        markers.push_back(std::string(kIndent) + "<!--" + utf8(placeholder(static_cast<int>(i))) + "-->\n");
        streamed.push_back(&s);
    }
    qint64 position = 0;
    streamFile(head, markers, fileName, [&](size_t i, std::string& buf, const std::function<void()>& flush) {
        const Section& s = *streamed[i];
        const RowPrinter& printer = *s.printer;
        const qsizetype n = s.table->rowCount();
        for (qsizetype r = 0; r < n; ++r) {
            printer.print(r, r + 1, buf);
            if ((++position & 1023) == 0)
                progress.step(position);
            if (buf.size() >= (1u << 20))
                flush();
        }
        progress.step(position);
    });
}

void streamFile(const std::string& head, const std::vector<std::string>& markers, const QString& fileName,
                const std::function<void(size_t, std::string&, const std::function<void()>&)>& fill)
{
    QSaveFile file(fileName);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly))
        throw TabuloError(openFailure(fileName, fileErrorText(file, errno)));
    const TempFileGuard tempGuard(file);

    std::string buf;
    buf.reserve(1 << 21);
    BackgroundWriter writer(file);
    const std::function<void()> flush = [&] { writer.write(buf); };
    size_t from = 0;
    for (size_t i = 0; i < markers.size(); ++i) {
        const size_t at = head.find(markers[i], from);
        if (at == std::string::npos)
            throw TabuloError(QStringLiteral("Wewnętrzny błąd wzorca sekcji %1").arg(QString::fromUtf8(markers[i])));
        buf.append(head, from, at - from);
        from = at + markers[i].size();
        fill(i, buf, flush);
    }
    buf.append(head, from, std::string::npos);
    flush();
    writer.finish();
    errno = 0;
    if (!file.flush()) {
        const QString failure = writeFailure(file);
        file.cancelWriting();
        throw TabuloError(failure);
    }
    errno = 0;
    if (!file.commit())
        throw TabuloError(writeFailure(file));
}

// What stopped a step, in the user's words; called in a catch block.
QString failureText()
{
    try {
        throw;
    } catch (const TabuloError& e) {
        return e.message();
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    }
}

} // namespace internal

GenerateStatus generateJpk(Workspace& ws, Prompter& prompter, Progress& progress, const GenerateOptions& options)
{
    // A document laid out by its body order nests its sections and has controls of its own.
    if (!ws.document().bodyOrder.empty())
        return generateJpkPd(ws, prompter, progress, options);
    const QString confirmed = ws.text(Setting::OutputFile);
    if (const std::optional<GenerateStatus> stop = confirmFileName(ws, prompter))
        return *stop;
    pugi::xml_document doc;
    const QString& given = options.templateOverride;
    if (!loadTemplate(doc, given.isEmpty() ? templateText(ws.document()) : given, prompter))
        return GenerateStatus::TemplateError;

    std::vector<Section> sections;
    sections.reserve(ws.document().sections.size());
    qint64 rows = 0;
    for (const SectionSpec& s : ws.document().sections) {
        sections.push_back(Section{&s, &ws.ledger(s.mapping)});
        rows += sections.back().table->rowCount();
    }
    std::optional<FinishProgress> finish;
    try {
        const pugi::xml_node root = doc.document_element();
        if (!fillHeader(ws, prompter, root, options) || !findSections(root, sections, prompter))
            return GenerateStatus::MissingElement;
        progress.start(rows);
        finish.emplace(FinishProgress{progress});
        prepareSections(root, sections, prompter);
    } catch (const std::exception&) {
        prompter.message(QStringLiteral("Błąd ustawienia danych w JPK\r") + failureText());
        return GenerateStatus::FillError;
    }

    // The file name rule, then the file.
    applyFileNameRule(ws, prompter);
    const QString fileName = ws.text(Setting::OutputFile);
    try {
        if (fileName != confirmed && refused(fileName, prompter))
            return GenerateStatus::SaveError;
        if (fileName != confirmed && !mayReplace(fileName, prompter))
            return GenerateStatus::NotReplaced;
        writeFile(doc, sections, fileName, progress);
        if (ws.checked(Setting::Verify) && options.verify)
            return options.verify(fileName) ? GenerateStatus::Written : GenerateStatus::Invalid;
        prompter.message(QStringLiteral("Utworzono plik JPK_KR\r") + fileName);
        return GenerateStatus::Written;
    } catch (const std::exception&) {
        prompter.message(QStringLiteral("Błąd zapisu JPK do:") + fileName + u'\r' + failureText());
    }
    return GenerateStatus::SaveError;
}

} // namespace tabulo::jpk
