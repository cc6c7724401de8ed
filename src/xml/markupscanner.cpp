/*
 * Walks the bytes of an XML text with a small state machine that refuses what the parser would let
 * pass and notes where the text can be cut. scan may be called piece by piece: the members carry
 * the state, so the next call must go on at the returned position. prolog handles the bytes before
 * the first "<"; after it, tagEnd and unitEnd keep the depth and move the cut. For
 * "<r><a/><b>1</b></r>" the head ends at 3, the cut goes 3, 7, 15, and the tail starts at 15.
 */
#include "markupscanner.h"

#include <pugixml.hpp>

#include <array>
#include <cstring>
#include <string_view>

namespace tabulo::xml {

namespace {

// Bytes that need no look: the bulk of a file. In a tag, quotes and its end count too.
constexpr std::array<bool, 256> plainBytes(bool inTag)
{
    std::array<bool, 256> t{};
    // Bytes from 0x80 up stay false, so they stop the skipping and get their UTF-8 check. A
    // newline stops it to be counted, and "/" in a tag because tagEnd needs to know it came before
    // ">".
    for (int b = 0; b < 0x80; ++b)
        t[static_cast<size_t>(b)] = b != 0 && b != '<' && b != '&' && b != '\n' &&
                                    !(inTag && (b == '>' || b == '"' || b == '\'' || b == '/'));
    return t;
}

constexpr std::array<bool, 256> kPlain = plainBytes(false);
constexpr std::array<bool, 256> kPlainInTag = plainBytes(true);

} // namespace

// Overlong forms, surrogates and code points above U+10FFFF are no valid UTF-8 either.
size_t utf8Length(const unsigned char* p, size_t n)
{
    // Needs n of at least 1. An ASCII byte gives 0 as well, so scan calls this only from 0x80 up.
    const unsigned char c = p[0];
    size_t len = 0;
    // Only the second byte has a narrower range after some lead bytes: E0 9F would be overlong, ED
    // A0 a surrogate, F4 90 above U+10FFFF. E2 82 AC passes with length 3, but gives 0 when n is
    // 2.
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

size_t MarkupScanner::scan(const char* text, size_t n, size_t from, std::uint64_t base, bool atEnd)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    // With more text to come, the last 80 bytes wait for the next call, so that a marker or
    // reference is not judged while cut in half. A piece of 80 bytes or fewer is then not scanned
    // at all.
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
        // This check and the UTF-8 one come before the switch, so they hold inside comments, CDATA
        // and the document type too.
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
            // Any value but "/" will do: the byte before a later ">" is then not taken for a
            // self-closing slash.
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
                // The search ends at most 65 bytes on, within the lookahead. "&nbsp;" is refused
                // by its name; "a & b" stops at the blank, leaves the name empty and is refused
                // too.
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
                // Inside quotes, ">" and the other kind of quote are plain text, so a tag such as
                // <a b="x>y"> ends at its last byte.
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
                    // Steps over the whole opening, so that its own dashes cannot count towards
                    // the closing "-->".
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
                        // Moves the cut past text that follows the last child, so that this text
                        // stays with the children and not with the tail.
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
            // A document type may hold declarations in brackets, each with its own ">"; only one
            // outside the brackets ends it.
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

void MarkupScanner::tagEnd(std::uint64_t after)
{
    m_in = In::Text;
    if (m_rootEnded)
        return;
    if (m_endTag) {
        // A depth of 1 after the decrement means that a child of the document element has just
        // closed; deeper ends are no place to cut.
        if (--m_depth == 1)
            setCut(after);
        else if (m_depth <= 0)
            m_rootEnded = true;
    } else if (m_previous == '/') {
        if (m_depth == 1)
            setCut(after);
        else if (m_depth == 0) {
            // An empty document element has no children: for "<r/>" head end, cut and tail start
            // are all 4.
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

void MarkupScanner::unitEnd(std::uint64_t after)
{
    m_in = In::Text;
    // A comment, CDATA section or processing instruction directly under the document element moves
    // the cut; one deeper, before or after it does not.
    if (m_depth == 1 && !m_rootEnded)
        setCut(after);
}

void MarkupScanner::setCut(std::uint64_t at)
{
    m_cut = at;
    m_cutLine = m_line;
}

size_t MarkupScanner::prolog(const unsigned char* p, size_t limit, size_t i, std::uint64_t base)
{
    // The mark is accepted only at offset 0 of the file, not at the start of a later piece.
    if (base + i == 0 && limit >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
        i = 3;
    for (; i < limit; ++i) {
        if (p[i] == '<') {
            // Until this is set, the next call to scan enters here again, so leading blanks may
            // span several pieces.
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

} // namespace tabulo::xml
