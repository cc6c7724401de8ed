#include "importdriver.h"

#include "core/codepage.h"
#include "core/error.h"
#include "core/platform.h"
#include "core/prompter.h"
#include "core/workspace.h"
#include "mappingcoverage.h"
#include "rowfilling.h"

#include <QBuffer>
#include <QFile>
#include <QStringDecoder>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

namespace tabulo {

namespace {

std::atomic<bool> g_running{false};
std::function<void(const QString&)> g_afterRead;

// Only one import at a time: they share the lines, the progress gauge and the tables.
class ImportGuard
{
public:
    ImportGuard() : m_owner(!g_running.exchange(true)) {}
    ~ImportGuard()
    {
        if (m_owner)
            g_running = false;
    }
    ImportGuard(const ImportGuard&) = delete;
    ImportGuard& operator=(const ImportGuard&) = delete;
    explicit operator bool() const { return m_owner; }

private:
    bool m_owner;
};

// Releases the lines when a command ends, whatever way it ends.
struct LinesRelease
{
    ImportLines& lines;
    ~LinesRelease() { lines.clear(); }
};

QString openError(const QString& fileName, const QFile& file)
{
    return QStringLiteral("Nie można otworzyć pliku \"%1\". %2").arg(fileName, file.errorString());
}

// A large buffer that the kernel may back with huge pages: a file of a gigabyte or more costs
// more to fault in page by page (4 KiB) than to read.
QByteArray largeBuffer(qint64 size)
{
    QByteArray data(size, Qt::Uninitialized);
    platform::adviseHugePages(data.data(), static_cast<std::size_t>(size));
    return data;
}

// Decodes the rest of a file chunk by chunk into one text, so that the bytes and the text are
// never both held whole.
QString decodeFile(QIODevice& file, QStringDecoder& decoder, const QString& fileName)
{
    const qint64 remaining = std::max<qint64>(0, file.size() - file.pos());
    QString out;
    out.resize(decoder.requiredSpace(remaining));
    qsizetype used = 0;
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    while (true) {
        const qint64 n = file.read(chunk.data(), chunk.size());
        if (n < 0)
            throw TabuloError(QStringLiteral("Błąd odczytu pliku \"%1\". %2").arg(fileName, file.errorString()));
        if (n == 0)
            break;
        const qsizetype need = decoder.requiredSpace(n);
        if (used + need > out.size())
            out.resize(used + need + out.size() / 2);
        QChar* end = decoder.appendToBuffer(out.data() + used, QByteArrayView(chunk.constData(), n));
        used = end - out.constData();
    }
    out.truncate(used);
    return out;
}

// Decodes the rest of a file straight into Windows-1250 bytes; false as soon as a character has
// no place in that code page. A file whose text fits (the usual case for Polish books) is then
// held as one byte per character, like a Windows-1250 file, with exactly the same text.
bool decodeFileTo1250(QIODevice& file, QStringDecoder& decoder, const QString& fileName, QByteArray& out)
{
    const qint64 remaining = std::max<qint64>(0, file.size() - file.pos());
    out = largeBuffer(decoder.requiredSpace(remaining));
    qsizetype used = 0;
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    QString text;
    while (true) {
        const qint64 n = file.read(chunk.data(), chunk.size());
        if (n < 0)
            throw TabuloError(QStringLiteral("Błąd odczytu pliku \"%1\". %2").arg(fileName, file.errorString()));
        if (n == 0)
            break;
        text.resize(decoder.requiredSpace(n));
        const QChar* end = decoder.appendToBuffer(text.data(), QByteArrayView(chunk.constData(), n));
        const qsizetype chars = end - text.constData();
        if (used + chars > out.size())
            out.resize(used + chars + out.size() / 2);
        char* dst = out.data() + used;
        for (qsizetype i = 0; i < chars; ++i) {
            const char16_t c = text.at(i).unicode();
            const char b = cp1250::encodeChar(c);
            if (b == '?' && c != u'?')
                return false;
            dst[i] = b;
        }
        used += chars;
    }
    out.truncate(used);
    return true;
}

QByteArray readBytes(QIODevice& file, const QString& fileName)
{
    QByteArray data = largeBuffer(std::max<qint64>(0, file.size() - file.pos()));
    qint64 got = 0;
    while (got < data.size()) {
        const qint64 n = file.read(data.data() + got, data.size() - got);
        if (n < 0)
            throw TabuloError(QStringLiteral("Błąd odczytu pliku \"%1\". %2").arg(fileName, file.errorString()));
        if (n == 0)
            break;
        got += n;
    }
    data.truncate(got);
    return data;
}

// The whole of a pipe, a terminal or a process substitution: they have no size and cannot go
// back, so they are read to their end first.
QByteArray readStream(QIODevice& device, const QString& fileName)
{
    QByteArray data;
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    while (true) {
        const qint64 n = device.read(chunk.data(), chunk.size());
        if (n < 0)
            throw TabuloError(QStringLiteral("Błąd odczytu pliku \"%1\". %2").arg(fileName, device.errorString()));
        if (n == 0)
            break;
        data.append(chunk.constData(), n);
    }
    return data;
}

// Size and modification time of an open file, to tell whether it changed while it was read.
std::optional<platform::FileStamp> stampOf(const QFile& file) { return platform::openFileStamp(file.handle()); }

QString emptyFileError(const QString& fileName)
{
    return fileName.isEmpty() ? QStringLiteral("Plik jest \"pusty\"")
                              : QStringLiteral("Plik jest \"pusty\": %1").arg(fileName);
}

void readLines(const Workspace& ws, const QString& fileName, ImportLines& lines)
{
    QFile source(fileName);
    if (!source.open(QIODevice::ReadOnly))
        throw TabuloError(openError(fileName, source));
    // An export still being written, or a copy still running, must not pass for the whole file.
    const std::optional<platform::FileStamp> before = source.isSequential() ? std::nullopt : stampOf(source);
    QBuffer streamed;
    if (source.isSequential()) {
        streamed.setData(readStream(source, fileName));
        streamed.open(QIODevice::ReadOnly);
    }
    QIODevice& file = source.isSequential() ? static_cast<QIODevice&>(streamed) : source;
    const ImportEncoding encoding = ws.encoding();
    // The byte-order mark is skipped by hand; the decoder must not drop anything else.
    const auto flags = QStringConverter::Flag::ConvertInitialBom;
    auto decodeAs = [&](auto makeDecoder, int bomLength) {
        QStringDecoder decoder = makeDecoder();
        if (!decoder.isValid())
            throw TabuloError(QStringLiteral("Brak konwersji dla strony kodowej pliku \"%1\"").arg(fileName));
        file.seek(bomLength);
        QByteArray bytes;
        if (decodeFileTo1250(file, decoder, fileName, bytes)) {
            lines.setBytes(std::move(bytes));
            return;
        }
        bytes = QByteArray();
        QStringDecoder again = makeDecoder();
        file.seek(bomLength);
        lines.setText(decodeFile(file, again, fileName));
    };
    const QByteArray head = file.peek(4);
    const BomInfo bom = detectBom(head);
    switch (encoding) {
    case ImportEncoding::Windows1250:
        lines.setBytes(readBytes(file, fileName));
        break;
    case ImportEncoding::Utf8:
        decodeAs([&] { return QStringDecoder(QStringConverter::Utf8, flags); },
                 bom.found && bom.encoding == TextEncoding::Utf8 ? bom.length : 0);
        break;
    case ImportEncoding::Dos852: {
        // Polish text of a DOS program has a place in Windows-1250 almost always: it is then
        // held as one byte per character, like a Windows-1250 file.
        QByteArray bytes = readBytes(file, fileName);
        if (cp852::to1250(bytes))
            lines.setBytes(std::move(bytes));
        else
            lines.setText(cp852::decode(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size()))));
        break;
    }
    case ImportEncoding::ByMark:
        if (!bom.found)
            lines.setBytes(readBytes(file, fileName));
        else if (bom.encoding == TextEncoding::Utf8)
            decodeAs([&] { return QStringDecoder(QStringConverter::Utf8, flags); }, bom.length);
        else if (bom.encoding == TextEncoding::Utf16LE)
            decodeAs([&] { return QStringDecoder(QStringConverter::Utf16LE, flags); }, bom.length);
        else
            decodeAs([&] { return QStringDecoder(QStringConverter::Utf16BE, flags); }, bom.length);
        break;
    }
    if (g_afterRead)
        g_afterRead(fileName);
    if (before) {
        const std::optional<platform::FileStamp> after = stampOf(source);
        if (after && !(*after == *before))
            throw TabuloError(QStringLiteral("Plik %1 zmienił się podczas wczytywania - dane nie zostały "
                                             "zaimportowane.")
                                  .arg(fileName));
    }
    if (lines.isEmpty())
        throw TabuloError(emptyFileError(fileName));
    lines.setSource(fileName);
}

// ---- the final message ----

// What an import read that deserves a word although it went through, said once at its end.
struct ImportNotes
{
    QStringList openBlocks; // blocks of the common file that ran to its end, without their end marker
    // Amounts rounded or not read: how many, and the first few described.
    qsizetype amountCount = 0;
    QStringList amounts;
};

// A quoted piece of the file is cut: a message box cannot show a megabyte.
QString cut(const QString& text)
{
    constexpr qsizetype kMax = 200;
    return text.size() <= kMax ? text : text.left(kMax) + u'\u2026';
}

// A block of the common file whose end marker was not found: it was read to the end of the file,
// which may have been cut short (an export still running, a copy broken off).
void noteOpenBlock(ImportNotes& notes, const ImportLines& lines, qsizetype first, const QString& block,
                   const QString& endMarker)
{
    QString text = QStringLiteral("Blok \"%1\" nie ma znacznika końca \"%2\" - wczytano go do końca pliku.")
                       .arg(block, endMarker);
    const qsizetype last = lines.count() - 1;
    if (!lines.lastLineEnded() && last >= first)
        text += QStringLiteral(" Ostatni wiersz pliku (wiersz %1) nie kończy się znakiem końca wiersza - może być "
                               "urwany: \"%2\"")
                    .arg(last + 1)
                    .arg(cut(lines.line(last)));
    notes.openBlocks << text;
}

// The import's final message: the command's outcome (the common-file command has none), then the
// warnings. Nothing is shown when there is nothing to say.
void sayFinal(Prompter& prompter, const QString& outcome, const ImportNotes& notes)
{
    QStringList text;
    if (!outcome.isEmpty())
        text << outcome;
    text << notes.openBlocks;
    if (notes.amountCount > 0) {
        text << QStringLiteral("Kwoty zaokrąglone lub nieczytelne: %1 - plik JPK nie powstanie bez potwierdzenia "
                               "tych błędów:")
                    .arg(notes.amountCount);
        text << notes.amounts;
        if (notes.amountCount > notes.amounts.size())
            text << QStringLiteral("(i dalsze: %1)").arg(notes.amountCount - notes.amounts.size());
    }
    if (!text.isEmpty())
        prompter.message(text.join(QStringLiteral("\r\n")));
}

// ---- blocks ----

template <class Ch>
std::basic_string_view<Ch> lineAt(const ImportLines& lines, qsizetype i)
{
    if constexpr (std::is_same_v<Ch, char>)
        return lines.bytesAt(i);
    else
        return lines.textAt(i);
}

template <class Ch>
bool fillBlock(Workspace& ws, Prompter& prompter, Progress& progress, const ImportLines& lines, qsizetype first,
               const SectionSpec& block, LedgerTable& table, qsizetype& failedLine, bool& endFound,
               ImportNotes& notes)
{
    const MatchText end(ws.blockText(block.mapping, BlockSetting::End));
    const qsizetype count = lines.count();
    qsizetype i = first + (ws.blockChecked(block.mapping, BlockSetting::FromSecondLine) ? 1 : 0);

    // Room for the block's rows at once, so that the columns do not grow step by step.
    qsizetype blockLines = 0;
    for (qsizetype k = i; k < count && !end.equals(lineAt<Ch>(lines, k)); ++k)
        ++blockLines;
    table.reserve(table.rowCount() + blockLines);

    SectionFiller<Ch> filler(ws, prompter, block.mapping, table, QString::fromUtf8(block.messageName));
    filler.setFile(lines.source());
    progress.start(count);
    progress.step(first);
    bool result = true;
    for (; i < count; ++i) {
        if ((i & 1023) == 0)
            progress.step(i);
        const auto line = lineAt<Ch>(lines, i);
        if (end.equals(line)) {
            endFound = true;
            break;
        }
        if (result) {
            result = filler.fill(line, i + 1);
            if (!result)
                failedLine = i;
        }
    }
    progress.finish();
    notes.amountCount += filler.problemCount();
    const QString section = QString::fromUtf8(block.messageName) + QStringLiteral(", ");
    for (const ValueProblem& p : filler.problems())
        if (notes.amounts.size() < SectionFiller<Ch>::kSaidProblems)
            notes.amounts << section + describeValueProblem(table, p);
    return result;
}

// ImportujBlokZOiS, ImportujBlokDZ and ImportujBlokKZ. In the common file (inCommon) a block
// without its end marker is noted; in a file of its own it needs none.
bool importBlock(Workspace& ws, Prompter& prompter, Progress& progress, const ImportLines& lines, qsizetype first,
                 const SectionSpec& block, bool inCommon, ImportNotes& notes)
{
    LedgerTable& table = ws.ledger(block.mapping);
    const QString name = QString::fromUtf8(block.messageName);
    if (ws.blockChecked(block.mapping, BlockSetting::Columns)) {
        // The column layout is offered for the header only; the table is left as it is.
        prompter.message(QStringLiteral("Układ kolumn nie jest obsługiwany dla bloku \"%1\" - dane bloku nie "
                                        "zostały wczytane")
                             .arg(name));
        return false;
    }
    if (!ws.blockChecked(block.mapping, BlockSetting::Append))
        table.clear();
    qsizetype failedLine = -1;
    bool endFound = false;
    const auto fill = [&](auto ch) {
        return fillBlock<decltype(ch)>(ws, prompter, progress, lines, first, block, table, failedLine, endFound,
                                       notes);
    };
    const bool result = lines.isBytes() ? fill(char()) : fill(char16_t());
    if (inCommon && !endFound)
        noteOpenBlock(notes, lines, first, name, ws.blockText(block.mapping, BlockSetting::End));
    if (!result) {
        // Where to look, on a line of its own.
        QString where;
        if (failedLine >= 0 && !lines.source().isEmpty())
            where = QStringLiteral("\r\nPlik \"%1\", wiersz %2").arg(lines.source()).arg(failedLine + 1);
        else if (failedLine >= 0)
            where = QStringLiteral("\r\nWiersz %1").arg(failedLine + 1);
        prompter.message(QString::fromUtf8(block.importFailure) + where);
    }
    return result;
}

// ImportujBlokNaglowka; throws when the header line lies past the end of the file.
bool importHeader(Workspace& ws, Prompter& prompter, const ImportLines& lines, qsizetype first, bool inCommon,
                  ImportNotes& notes)
{
    if (ws.blockChecked(MappingTable::NAG, BlockSetting::Rows)) {
        const qsizetype i = first + (ws.blockChecked(MappingTable::NAG, BlockSetting::FromSecondLine) ? 1 : 0);
        if (i >= lines.count())
            throw TabuloError(QStringLiteral("Brak wiersza nagłówka (wiersz %1 poza końcem pliku)").arg(i + 1));
        return WypelnijNaglowek(ws, prompter, lines.line(i));
    }
    // Column layout: field k is the k-th line of the block.
    const QString end = ws.blockText(MappingTable::NAG, BlockSetting::End);
    const QChar separator = SeparatorChar(ws);
    QString line;
    qsizetype i = first;
    for (; i < lines.count() && !lines.equals(i, end); ++i)
        line += lines.line(i) + separator;
    if (inCommon && i >= lines.count())
        noteOpenBlock(notes, lines, first, QStringLiteral("NAGŁÓWEK"), end);
    return WypelnijNaglowek(ws, prompter, line);
}

// After an import: the sections read whose mapping table maps nothing are said in one message, so
// that a table of empty rows never comes without a word.
void sayUnmapped(const Workspace& ws, Prompter& prompter, const std::vector<MappingTable>& imported)
{
    if (const QString text = unmappedSectionsMessage(ws, imported); !text.isEmpty())
        prompter.message(text);
}

bool runAll(Workspace& ws, Prompter& prompter, Progress& progress, ImportLines& lines)
{
    LinesRelease release{lines};
    std::vector<MappingTable> imported;
    bool ok = true;
    ImportNotes notes;
    try {
        if (lines.isEmpty())
            throw TabuloError(emptyFileError(lines.source()));
        if (ws.checked(Setting::UseDocumentMark)) {
            const QString mark = ws.text(Setting::DocumentMark);
            if (mark.isEmpty() || !lines.line(0).contains(mark))
                throw TabuloError(QStringLiteral("Plik nie zawiera ustalonego wyróżnika \"%1\"").arg(mark));
        }
        if (ws.blockChecked(MappingTable::NAG, BlockSetting::CommonFile)) {
            const qsizetype i = lines.indexOf(ws.blockText(MappingTable::NAG, BlockSetting::Start));
            if (i >= 0) {
                imported.push_back(MappingTable::NAG);
                ok = importHeader(ws, prompter, lines, i + 1, true, notes) && ok;
            } else {
                prompter.message(QStringLiteral("Brak bloku NAGŁÓWEK"));
                ok = false;
            }
        }
        for (const SectionSpec& block : ws.document().sections) {
            if (!ws.blockChecked(block.mapping, BlockSetting::CommonFile))
                continue;
            const QString start = ws.blockText(block.mapping, BlockSetting::Start);
            const qsizetype i = lines.indexOf(start);
            if (i >= 0) {
                imported.push_back(block.mapping);
                ok = importBlock(ws, prompter, progress, lines, i + 1, block, true, notes) && ok;
            } else {
                prompter.message(QStringLiteral("Brak bloku \"%1\"").arg(start));
                ok = false;
            }
        }
    } catch (const TabuloError& e) {
        prompter.message(QStringLiteral("Błąd imporu danych:") + e.message());
        ok = false;
    }
    sayFinal(prompter, {}, notes);
    sayUnmapped(ws, prompter, imported);
    return ok;
}

// A block read from a file of its own: a section, or the header when block is null.
bool runSeparate(Workspace& ws, Prompter& prompter, Progress& progress, const QString& fileName,
                 const SectionSpec* block, const QString& success, const QString& failure)
{
    ImportGuard guard;
    if (!guard)
        return false;
    ImportLines lines;
    if (!WczytajPlikImportu(ws, prompter, fileName, lines))
        return false;
    LinesRelease release{lines};
    bool ok = false;
    ImportNotes notes;
    try {
        ok = block ? importBlock(ws, prompter, progress, lines, 0, *block, false, notes)
                   : importHeader(ws, prompter, lines, 0, false, notes);
    } catch (const TabuloError& e) {
        prompter.message(e.message());
        ok = false;
    }
    sayFinal(prompter, ok ? success : failure, notes);
    sayUnmapped(ws, prompter, {block ? block->mapping : MappingTable::NAG});
    return ok;
}

} // namespace

bool WczytajPlikImportu(const Workspace& ws, Prompter& prompter, const QString& fileName, ImportLines& lines)
{
    lines.clear();
    try {
        readLines(ws, fileName, lines);
    } catch (const TabuloError& e) {
        lines.clear();
        prompter.message(QStringLiteral("Błąd imporu danych:") + e.message());
        return false;
    } catch (const std::bad_alloc&) {
        lines.clear();
        prompter.message(QStringLiteral("Błąd imporu danych:") + QStringLiteral("Za mało pamięci"));
        return false;
    }
    return true;
}

bool ImportujWszystko(Workspace& ws, Prompter& prompter, Progress& progress, ImportLines& lines)
{
    ImportGuard guard;
    if (!guard)
        return false;
    return runAll(ws, prompter, progress, lines);
}

bool ImportujWszystko(Workspace& ws, Prompter& prompter, Progress& progress, const QString& fileName)
{
    ImportGuard guard;
    if (!guard)
        return false;
    ImportLines lines;
    if (!WczytajPlikImportu(ws, prompter, fileName, lines))
        return false;
    return runAll(ws, prompter, progress, lines);
}

bool ImportujNaglowek(Workspace& ws, Prompter& prompter, Progress& progress, const QString& fileName)
{
    return runSeparate(ws, prompter, progress, fileName, nullptr, QStringLiteral("Wczytano dane NAGŁÓWKA"),
                       QStringLiteral("Nie udało sie pobrać danych nagłowka"));
}

bool ImportujBlok(Workspace& ws, Prompter& prompter, Progress& progress, MappingTable block, const QString& fileName)
{
    if (block == MappingTable::NAG)
        return ImportujNaglowek(ws, prompter, progress, fileName);
    const SectionSpec* section = ws.document().section(block);
    if (!section)
        return false;
    return runSeparate(ws, prompter, progress, fileName, section, QString::fromUtf8(section->importDone),
                       QString::fromUtf8(section->importNotDone));
}

bool ImportujZOiS(Workspace& ws, Prompter& prompter, Progress& progress, const QString& fileName)
{
    return ImportujBlok(ws, prompter, progress, MappingTable::ZOiS, fileName);
}

bool ImportujDziennik(Workspace& ws, Prompter& prompter, Progress& progress, const QString& fileName)
{
    return ImportujBlok(ws, prompter, progress, MappingTable::DZ, fileName);
}

bool ImportujZapisy(Workspace& ws, Prompter& prompter, Progress& progress, const QString& fileName)
{
    return ImportujBlok(ws, prompter, progress, MappingTable::KZ, fileName);
}

bool importRunning() { return g_running.load(); }

void setImportReadHook(std::function<void(const QString&)> hook) { g_afterRead = std::move(hook); }

} // namespace tabulo
