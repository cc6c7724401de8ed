#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>

namespace tabulo::xml {

/// Length of the UTF-8 sequence at p (at most n bytes), or 0 when it is not valid UTF-8.
[[nodiscard]] size_t utf8Length(const unsigned char* p, size_t n);

/// Follows the document's markup as its bytes arrive, for what the parser does not check itself
/// and for where the file may be cut into pieces that parse alone:
/// - the text starts with markup (after blanks and a byte-order mark), holds no NUL byte, is
///   UTF-8, and every reference names a character or one of the five entities of XML (any other
///   entity is not expanded here, and keeping "&x;" as text would change the value; comments,
///   CDATA, processing instructions and the document type are not searched);
/// - where the document element's start tag ends, where each of its children ends (a point
///   between two children of the document element) and where its end tag starts.
/// Offsets count from the start of the file, lines from 1.
class MarkupScanner
{
public:
    static constexpr size_t kLookahead = 80; ///< the longest look past a byte: an entity's name

    /// Scans text[from, n) (text starts at file offset base); unless atEnd, stops kLookahead
    /// bytes before n. Returns where it stopped; failure() tells whether the text was refused.
    size_t scan(const char* text, size_t n, size_t from, std::uint64_t base, bool atEnd);

    /// Why the text was refused; empty while it is not.
    [[nodiscard]] const QString& failure() const { return m_failure; }
    /// The line of a failure told in the parser's words, which do not say where; 0 for the others.
    [[nodiscard]] std::uint64_t failureLine() const { return m_failureLine; }
    /// The line the scanner has come to.
    [[nodiscard]] std::uint64_t line() const { return m_line; }
    /// Just past the document element's start tag (0 until it has been seen).
    [[nodiscard]] std::uint64_t headEnd() const { return m_headEnd; }
    /// The latest point between two children of the document element (0 when none yet).
    [[nodiscard]] std::uint64_t cut() const { return m_cut; }
    /// The line of cut().
    [[nodiscard]] std::uint64_t cutLine() const { return m_cutLine; }
    /// True once the document element's end tag (or its self-closing start tag) has been seen.
    [[nodiscard]] bool rootEnded() const { return m_rootEnded; }
    /// Where the end tag of the document element starts (or just past an empty one).
    [[nodiscard]] std::uint64_t tailStart() const { return m_tailStart; }
    /// The line of tailStart().
    [[nodiscard]] std::uint64_t tailLine() const { return m_tailLine; }

private:
    enum class In { Text, Tag, Comment, CData, Pi, Doctype };

    void tagEnd(std::uint64_t after);
    void unitEnd(std::uint64_t after);
    void setCut(std::uint64_t at);
    // Before the first markup only blanks may come (and a byte-order mark first): a file that
    // starts otherwise is no XML, and is refused here rather than read to its end. Returns where
    // the markup starts.
    size_t prolog(const unsigned char* p, size_t limit, size_t i, std::uint64_t base);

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

} // namespace tabulo::xml
