#include "piecereader.h"

#include "piecearena.h"

#include "core/error.h"
#include "core/prompter.h"

#include <QDir>
#include <algorithm>
#include <new>

namespace tabulo::xml {

namespace {

constexpr unsigned int kParseOptions = pugi::parse_default | pugi::parse_comments | pugi::parse_pi |
                                       pugi::parse_embed_pcdata | pugi::parse_ws_pcdata_single;

bool isBlank(const char* s)
{
    for (; *s; ++s)
        if (static_cast<unsigned char>(*s) > ' ')
            return false;
    return true;
}

std::uint64_t newlines(const char* from, const char* to)
{
    return static_cast<std::uint64_t>(std::count(from, to, '\n'));
}

} // namespace

PieceReader::PieceReader(const QString& fileName, PieceHandler& handler, Progress* progress)
    : m_fileName(fileName), m_handler(handler), m_progress(progress), m_source(fileName)
{
}

QString PieceReader::read()
{
    QString failure;
    try {
        PieceArena arena;
        failure = stream(arena);
        m_source.close(); // the window's memory is free for the tables
        if (failure.isEmpty()) {
            const PieceArena::Heap heap(arena); // the document outlives the arena
            failure = parseWhole();
        }
    } catch (const std::bad_alloc&) {
        failure = kOutOfMemory;
    }
    m_source.close();
    if (!failure.isEmpty())
        return failure;
    // The children that were not taken go back under the document element, in their order.
    pugi::xml_node root = m_document.document_element();
    for (pugi::xml_node c = m_kept.first_child(); c; c = c.next_sibling())
        root.append_copy(c);
    m_kept.reset();
    return {};
}

QString PieceReader::stream(PieceArena& arena)
{
    if (!m_source.open(kWindow, MarkupScanner::kLookahead))
        return m_source.error();
    const std::uint64_t size = m_source.size();
    if (m_progress)
        m_progress->start(static_cast<qint64>(size));
    for (;;) {
        // A piece's worth at a time, so that pieces (and the memory their documents take) stay
        // of that size whatever the window holds.
        const size_t length = m_source.length();
        const std::uint64_t base = m_source.base();
        const size_t stop = std::min(length, m_scanned + kPiece);
        const bool last = m_source.atEnd() && stop == length;
        m_scanned = m_scanner.scan(m_source.data(), stop, m_scanned, base, last);
        if (!m_scanner.failure().isEmpty())
            return m_scanner.failureLine() ? placed(m_scanner.failure(), m_scanner.failureLine()) : m_scanner.failure();
        // More text is read once less than a piece is left to look at.
        const bool refill = !m_source.atEnd() && length - m_scanned < kPiece;
        if (!m_started && m_scanner.headEnd() > 0) {
            m_head.assign(m_source.data(), static_cast<size_t>(m_scanner.headEnd() - base));
            m_pieceStart = static_cast<size_t>(m_scanner.headEnd() - base);
            m_started = true;
        }
        if (m_started && m_parseError.isEmpty()) {
            // Children up to the latest point between two of them, in pieces of a few megabytes.
            const std::uint64_t cut = m_scanner.cut();
            if (cut > base + m_pieceStart &&
                (cut - base - m_pieceStart >= kPiece || refill || last || m_scanner.rootEnded())) {
                parsePiece(static_cast<size_t>(cut - base), m_scanner.cutLine(), arena);
                m_pieceStart = static_cast<size_t>(cut - base);
                if (m_parseError.isEmpty())
                    m_handler.pieceRead(cut, size);
            }
            if (m_scanner.rootEnded() && m_parseError.isEmpty())
                takeTail();
        }
        if (last && m_scanned >= length)
            break;
        if (!refill)
            continue;
        if (m_progress)
            m_progress->step(static_cast<qint64>(base + m_scanned));
        // Slide the window over what is done (it grows when one child fills it). Once the parser
        // has failed, only the scanner's checks go on.
        const size_t keepFrom = !m_started ? 0 : m_parseError.isEmpty() ? m_pieceStart : m_scanned;
        m_scanned -= keepFrom;
        m_pieceStart -= std::min(m_pieceStart, keepFrom);
        if (!m_source.advance(keepFrom))
            return m_source.error();
    }
    if (!m_parseError.isEmpty())
        return m_parseError;
    if (!m_started) {
        // No document element was seen: the parser says what is wrong with the text.
        m_head.assign(m_source.data(), m_source.length());
    } else if (!m_scanner.rootEnded()) {
        // The file ends inside the document element.
        m_tail.assign(m_source.data() + m_pieceStart, m_source.length() - m_pieceStart);
    }
    return {};
}

// The children of the document element in window[pieceStart, end), to the handler or kept.
void PieceReader::parsePiece(size_t end, std::uint64_t endLine, PieceArena& arena)
{
    struct Reset
    {
        PieceArena& arena;
        ~Reset() { arena.reset(); }
    } reset{arena}; // after the piece's document, declared below, is gone
    char* const window = m_source.data();
    const char lastByte = window[end - 1]; // the parser ends its text there with a NUL
    pugi::xml_document piece;
    const pugi::xml_parse_result parsed = piece.load_buffer_inplace(window + m_pieceStart, end - m_pieceStart,
                                                                    kParseOptions | pugi::parse_fragment, pugi::encoding_utf8);
    if (!parsed) {
        // The parser writes only behind where it has come to (and its last byte): the lines
        // after that point are still there to count back from the piece's end.
        const char* at = window + m_pieceStart + std::min<size_t>(static_cast<size_t>(parsed.offset), end - m_pieceStart - 1);
        m_parseError = parseFailure(parsed, endLine - newlines(at, window + end - 1) - (lastByte == '\n'));
        return;
    }
    const std::uint64_t pieceStart = m_source.base() + m_pieceStart;
    for (pugi::xml_node c = piece.first_child(); c; c = c.next_sibling()) {
        // Blanks between children are no nodes of the whole document.
        if (c.type() == pugi::node_pcdata && isBlank(c.value()))
            continue;
        if (!m_handler.child(c, pieceStart) && c.type() != pugi::node_comment) {
            const PieceArena::Heap heap(arena);
            m_kept.append_copy(c);
        }
    }
}

// What follows the document element's end tag is kept whole (it is a line or two).
void PieceReader::takeTail()
{
    const std::uint64_t base = m_source.base();
    const std::uint64_t t = m_scanner.tailStart();
    const size_t from = t > base + m_pieceStart ? static_cast<size_t>(t - base) : m_pieceStart;
    m_tail.append(m_source.data() + from, m_scanned - from);
    m_pieceStart = m_scanned;
}

// The prolog, the document element with its attributes and what follows it.
QString PieceReader::parseWhole()
{
    const std::string whole = m_head + m_tail;
    const pugi::xml_parse_result parsed = m_document.load_buffer(whole.data(), whole.size(), kParseOptions, pugi::encoding_utf8);
    const auto lineOf = [&](size_t at) {
        if (at < m_head.size())
            return 1 + newlines(m_head.data(), m_head.data() + at);
        const std::uint64_t first = m_started && m_scanner.rootEnded() ? m_scanner.tailLine() : m_scanner.cutLine();
        return first + newlines(m_tail.data(), m_tail.data() + std::min(at - m_head.size(), m_tail.size()));
    };
    if (!parsed || !m_document.document_element())
        return parsed ? QStringLiteral("Brak elementu głównego") : parseFailure(parsed, lineOf(static_cast<size_t>(parsed.offset)));
    if (m_started && !m_scanner.rootEnded())
        return placed(QStringLiteral("Nieoczekiwany koniec pliku"), m_scanner.line());
    return {};
}

// A finding with its place: the file and the line.
QString PieceReader::placed(const QString& what, std::uint64_t line) const
{
    return QStringLiteral("%1 (plik %2, wiersz %3)").arg(what, QDir::toNativeSeparators(m_fileName)).arg(line);
}

QString PieceReader::parseFailure(const pugi::xml_parse_result& parsed, std::uint64_t line) const
{
    if (parsed.status == pugi::status_out_of_memory)
        return kOutOfMemory;
    return placed(QString::fromUtf8(parsed.description()), line);
}

} // namespace tabulo::xml
