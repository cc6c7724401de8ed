// What every document's writer shares: the escaping of table text, the file streamed on a thread
// of its own, the template, the questions before a file is replaced, the output file's name rule.

#include "writer.h"
#include "writerinternal.h"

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
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <pugixml.hpp>
#include <thread>
#include <vector>

namespace tabulo::jpk {

using namespace tabulo::xml;

namespace internal {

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
std::optional<GenerateStatus> confirmFileName(const QString& fileName, Prompter& prompter, const char* document)
{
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

QString applyFileNameRule(const QString& path, Prompter& prompter)
{
    const FileNameFix fix = fileNameRule(path);
    if (fix.changed)
        prompter.message(fix.message);
    return fix.path;
}

void applyFileNameRule(Workspace& ws, Prompter& prompter)
{
    ws.setText(Setting::OutputFile, applyFileNameRule(ws.text(Setting::OutputFile), prompter));
}

OutputRequest outputRequest(const Workspace& ws)
{
    return {ws.text(Setting::OutputFile), ws.checked(Setting::Verify)};
}

} // namespace tabulo::jpk
