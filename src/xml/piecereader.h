#pragma once

#include "markupscanner.h"
#include "xmlsource.h"

#include <QString>
#include <cstdint>
#include <pugixml.hpp>
#include <string>

namespace tabulo {
class Progress;
} // namespace tabulo

namespace tabulo::xml {

class PieceArena;

/// Takes the children of the document element as the pieces that hold them are parsed.
class PieceHandler
{
public:
    virtual ~PieceHandler() = default;
    /// A child of the document element, valid while its piece lives (pieceStart is the piece's
    /// file offset). True when taken; a child not taken is kept in the document.
    virtual bool child(pugi::xml_node node, std::uint64_t pieceStart) = 0;
    /// The piece that ends at file offset end has been read; size is the whole text's.
    virtual void pieceRead(std::uint64_t end, std::uint64_t size) = 0;
};

/// Reads an XML file as a stream: the scanner finds where the document element's children may
/// be cut into pieces, each piece is parsed alone and its children go to the handler, so that
/// memory holds a window of the text whatever the file's size. What the handler does not take
/// (the header, the entity, the control sums) is kept as a small document.
class PieceReader
{
public:
    PieceReader(const QString& fileName, PieceHandler& handler, Progress* progress = nullptr);

    /// Reads and parses the whole file. Returns why it failed, empty when it did not: the
    /// scanner's findings first, then the parser's, with the file and the line.
    [[nodiscard]] QString read();
    /// The document without the children taken, once read() has succeeded.
    [[nodiscard]] pugi::xml_document& document() { return m_document; }

    static constexpr size_t kWindow = size_t(16) << 20; ///< the window, unless a file is smaller
    static constexpr size_t kPiece = size_t(4) << 20;   ///< what is parsed at a time

private:
    QString stream(PieceArena& arena);
    void parsePiece(size_t end, std::uint64_t endLine, PieceArena& arena);
    void takeTail();
    QString parseWhole();
    [[nodiscard]] QString placed(const QString& what, std::uint64_t line) const;
    [[nodiscard]] QString parseFailure(const pugi::xml_parse_result& parsed, std::uint64_t line) const;

    QString m_fileName;
    PieceHandler& m_handler;
    Progress* m_progress;
    XmlSource m_source;
    MarkupScanner m_scanner;
    QString m_parseError; // the first the parser found; the scanner's findings go first
    std::string m_head, m_tail;
    pugi::xml_document m_kept, m_document;
    size_t m_scanned = 0;
    size_t m_pieceStart = 0; // in the window
    bool m_started = false;  // the document element's start tag has been seen
};

} // namespace tabulo::xml
