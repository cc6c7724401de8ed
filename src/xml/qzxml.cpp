/*
 * Finds, reads and changes nodes of a pugixml document by path, and converts dates between text
 * and day numbers. The path functions go through findNode, which resolves a path segment by
 * segment and leaves each name test to nameMatches. Readers then take the text with nodeText, and
 * writers end in setNodeText or removeNodeAt. A missing node is an ordinary result: readers give a
 * fallback, 0 or no node, and writers leave the document as it is. Date values count days from
 * 1899-12-30, with 0 standing for no date.
 */
#include "qzxml.h"

#include "core/error.h"
#include "core/prompter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace tabulo::xml {

namespace {

bool passes(pugi::xml_node node, std::string_view pattern) { return nameMatches(nodeName(node), pattern); }

// Tests the children of every node of n's subtree, n first, in pre-order: each level of a
// subtree is tested across all its siblings before the search descends.
pugi::xml_node searchBelow(pugi::xml_node n, std::string_view pattern)
{
    // For a tree a(b(c), d) searched from a, the order of tests is b, d, c. The start node itself
    // is not tested here, so findNode does that first.
    pugi::xml_node x = n;
    for (;;) {
        for (pugi::xml_node c = x.first_child(); c; c = c.next_sibling())
            if (passes(c, pattern))
                return c;
        if (x.first_child()) {
            x = x.first_child();
            continue;
        }
        // Climbs until a node with an unvisited sibling turns up. The test against n comes first,
        // so the search does not run on into the siblings of the start node.
        while (x != n && !x.next_sibling())
            x = x.parent();
        if (x == n)
            return {};
        x = x.next_sibling();
    }
}

// Days from 1 March of year 0 based civil arithmetic (proleptic Gregorian calendar).
constexpr std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    // January and February count as the last months of the year before, which puts the leap day at
    // the very end of a counted year. For 1899-12-30 the year stays 1899, era is 4, yoe 299, doy
    // 304 and doe 109511, and the result is -25569.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // Months are numbered from March as 0, and (153 * month + 2) / 5 gives the days before each: 0
    // for March, 31 for April, 61 for May.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}
// Day 0 of the date values: 1899-12-31 is 1 and 1900-01-01 is 2, while earlier dates are negative.
constexpr std::int64_t kEpoch18991230 = daysFromCivil(1899, 12, 30);

// The inverse of daysFromCivil: it goes back from the day to the 400-year era, the year in it, the
// day of that year and the month counted from March.
void civilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    // January and February were counted with the year before, so they get their year back here.
    y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
}

bool isLeap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// An integer as the system's conversion reads it: leading blanks, an optional sign, digits.
bool parseSmallInt(std::string_view s, int& value)
{
    size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        neg = s[i++] == '-';
    // Blanks or a sign without a digit after them are no number.
    if (i == s.size())
        return false;
    // There is no overflow check: textToDate passes at most four characters, so the value fits an
    // int.
    int v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
        v = v * 10 + (s[i] - '0');
    }
    value = neg ? -v : v;
    return true;
}

} // namespace

// pugixml has no names for text, CDATA, comments and the document node, so fixed ones stand in and
// a pattern such as "#text" can find them. An element's name is a view into the document and lasts
// only as long as the node keeps it.
std::string_view nodeName(pugi::xml_node node)
{
    switch (node.type()) {
    case pugi::node_element:
    case pugi::node_pi:
    case pugi::node_doctype:
        return node.name();
    case pugi::node_declaration:
        return "xml";
    case pugi::node_pcdata:
        return "#text";
    case pugi::node_cdata:
        return "#cdata-section";
    case pugi::node_comment:
        return "#comment";
    case pugi::node_document:
        return "#document";
    case pugi::node_null:
        break;
    }
    return {};
}

// "tns:Faktura" passes "Faktura", "Fakt*" and "tns:Faktura", but not "x:Faktura". The comparison
// is case-sensitive.
bool nameMatches(std::string_view name, std::string_view pattern)
{
    if (pattern.find(':') == std::string_view::npos) {
        const size_t colon = name.find(':');
        if (colon != std::string_view::npos)
            name.remove_prefix(colon + 1);
    }
    if (!pattern.empty() && pattern.front() == '^')
        pattern.remove_prefix(1);
    // The position is taken after the "^" is gone, because it also serves as the prefix length for
    // the name. Whatever follows the star is ignored, and "*" alone passes every name. A name
    // shorter than the prefix fails: "Fak" against "Fakt*" compares "Fak" with "Fakt".
    const size_t star = pattern.find('*');
    if (star != std::string_view::npos) {
        pattern = pattern.substr(0, star);
        // Equal after cutting both to the prefix's length (UTF-8 cuts on the same character).
        return name.substr(0, star) == pattern;
    }
    return name == pattern;
}

bool nameMatches(const QString& name, const QString& pattern)
{
    const QByteArray n = name.toUtf8();
    const QByteArray p = pattern.toUtf8();
    return nameMatches(std::string_view(n.constData(), static_cast<size_t>(n.size())),
                       std::string_view(p.constData(), static_cast<size_t>(p.size())));
}

pugi::xml_node findChildNode(pugi::xml_node parent, std::string_view pattern)
{
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
        if (passes(c, pattern))
            return c;
    return {};
}

// In "A|^B|C", A is sought at the start node and below it, B among A's direct children, and C from
// B. Only the last segment may look at siblings, and those are the siblings of the node reached so
// far, not of the start node.
pugi::xml_node findNode(pugi::xml_node start, std::string_view path, bool subtreeOnly)
{
    if (!start)
        return {};
    pugi::xml_node cur = start;
    for (size_t bar = path.find('|'); bar != std::string_view::npos; bar = path.find('|')) {
        const std::string_view seg = path.substr(0, bar);
        if (!seg.empty() && seg.front() == '^')
            cur = findChildNode(cur, seg.substr(1));
        else
            cur = findNode(cur, seg, true);
        if (!cur)
            return {};
        path.remove_prefix(bar + 1);
    }
    if (!path.empty() && path.front() == '^')
        return findChildNode(cur, path.substr(1));
    if (passes(cur, path))
        return cur;
    // Nearer siblings win, the following ones before the preceding ones, and all of them before
    // the node's own descendants. The subtrees of the siblings are not searched.
    if (!subtreeOnly) {
        for (pugi::xml_node s = cur.next_sibling(); s; s = s.next_sibling())
            if (passes(s, path))
                return s;
        for (pugi::xml_node s = cur.previous_sibling(); s; s = s.previous_sibling())
            if (passes(s, path))
                return s;
    }
    return searchBelow(cur, path);
}

pugi::xml_node findNodeOrSay(pugi::xml_node start, std::string_view path, bool subtreeOnly,
                                    Prompter& prompter)
{
    const pugi::xml_node n = findNode(start, path, subtreeOnly);
    if (!n)
        prompter.message(QStringLiteral("Nie odnaleziono <%1>").arg(q(path)));
    return n;
}

// Each step is stored under the whole path up to it. After "A/B", a call for "A/C" takes A from
// m_found and seeks only C. The stored handles are not refreshed, so the nodes found must stay in
// the document as long as this object is used.
pugi::xml_node ElementPaths::find(std::string_view path)
{
    pugi::xml_node cur = m_start;
    if (path.empty())
        return cur;
    for (size_t from = 0; from <= path.size();) {
        const size_t slash = std::min(path.find('/', from), path.size());
        const std::string_view upTo = path.substr(0, slash);
        const auto known =
            std::find_if(m_found.begin(), m_found.end(), [&](const auto& f) { return f.first == upTo; });
        if (known != m_found.end()) {
            cur = known->second;
        } else {
            cur = findNodeOrSay(cur, path.substr(from, slash - from), false, m_prompter);
            // A missing step is stored as well, as an empty node, which keeps its message from
            // being repeated.
            m_found.emplace_back(upTo, cur);
        }
        if (!cur)
            return {};
        // After the last step this is one past the path's size, which ends the loop.
        from = slash + 1;
    }
    return cur;
}

// Unlike nodeName, this gives nothing for text, comments and the document node.
std::string_view localNodeName(pugi::xml_node node)
{
    if (node.type() != pugi::node_element && node.type() != pugi::node_pi)
        return {};
    std::string_view name = node.name();
    const size_t colon = name.find(':');
    if (colon != std::string_view::npos)
        name.remove_prefix(colon + 1);
    return name;
}

std::string_view nodeTextIn(pugi::xml_node node, std::string& scratch)
{
    switch (node.type()) {
    case pugi::node_pcdata:
    case pugi::node_cdata:
        return node.value();
    case pugi::node_element: {
        // A document parsed with embedded text keeps an element's first text in its value.
        const pugi::xml_node c = node.first_child();
        // With no children the text is the embedded value, or empty when the element has none.
        if (!c)
            return node.value();
        // A single text child is returned straight from the document, without a copy into scratch.
        if (!*node.value() && !c.next_sibling() && (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata))
            return c.value();
        // Text in pieces: the pieces of text and CDATA joined, comments and processing
        // instructions passed over; an element inside makes it no text.
        scratch.assign(node.value());
        for (pugi::xml_node k = c; k; k = k.next_sibling()) {
            switch (k.type()) {
            case pugi::node_pcdata:
            case pugi::node_cdata:
                scratch.append(k.value());
                break;
            case pugi::node_comment:
            case pugi::node_pi:
                break;
            default:
                // The text gathered so far is dropped: an element with mixed content reads as
                // empty.
                return {};
            }
        }
        return scratch;
    }
    default:
        return {};
    }
}

// Copy the result before reading a second node: a joined text lies in the shared scratch and would
// be overwritten.
std::string_view nodeText(pugi::xml_node node)
{
    thread_local std::string scratch;
    return nodeTextIn(node, scratch);
}

// An attribute present with an empty value cannot be told from an absent one by the result.
std::string_view attributeValue(pugi::xml_node element, std::string_view name)
{
    for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute())
        if (name == a.name())
            return a.value();
    return {};
}

// The fallback stands only for a missing node; a node that exists without text gives an empty
// string.
QString textAtPath(pugi::xml_node start, std::string_view path, const QString& fallback, bool silent,
                     Prompter* prompter)
{
    const pugi::xml_node n = (silent || !prompter) ? findNode(start, path, false)
                                                          : findNodeOrSay(start, path, false, *prompter);
    return n ? q(nodeText(n)) : fallback;
}

QString textAtPath(pugi::xml_node start, std::string_view path) { return textAtPath(start, path, {}, true, nullptr); }

DateValue textToDate(std::string_view text)
{
    // Ten characters, counted as UTF-16 units: the separators (characters 5 and 8) may be any
    // character, "–" as well as "-", so the digits are found by character, not by byte.
    size_t start[11] = {};
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Continuation bytes belong to the character already counted.
        if ((c & 0xC0) == 0x80)
            continue;
        // A character beyond the 16-bit range is two units and can only land on a digit.
        if (c >= 0xF0 || chars >= 10)
            return 0;
        start[chars++] = i;
    }
    if (chars != 10)
        return 0;
    // The end of the text serves as an eleventh start, so that part(8, 10) has an end. In
    // "2024–05–07" each dash takes three bytes: the month starts at byte 7, the day at byte 12,
    // and the text ends at 14.
    start[10] = text.size();
    const auto part = [&](size_t from, size_t to) { return text.substr(start[from], start[to] - start[from]); };
    int y = 0, m = 0, d = 0;
    // Leading blanks and signs pass here, so "2024- 5- 7" is read as 7 May.
    if (!parseSmallInt(part(0, 4), y) || !parseSmallInt(part(5, 7), m) || !parseSmallInt(part(8, 10), d))
        return 0;
    // The check on the month also keeps the index into kDays within its twelve entries.
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1)
        return 0;
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int dim = kDays[m - 1] + (m == 2 && isLeap(y) ? 1 : 0);
    if (d > dim)
        return 0;
    // 2024-01-01 gives 19723 + 25569 = 45292.
    return static_cast<DateValue>(daysFromCivil(y, static_cast<unsigned>(m), static_cast<unsigned>(d)) -
                                  kEpoch18991230);
}

std::string_view xmlTrimmed(std::string_view s)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

DateValue dateAtPath(pugi::xml_node start, std::string_view path)
{
    const pugi::xml_node n = findNode(start, path, false);
    // textToDate wants exactly ten characters, so a line break around the date would make it no
    // date without the trimming.
    return n ? textToDate(xmlTrimmed(nodeText(n))) : 0;
}

void removeNodeAt(pugi::xml_node start, std::string_view path, Prompter* prompter)
{
    const pugi::xml_node n = findNode(start, path, false);
    if (!n)
        return;
    // Copied because nodeName may return a view into the node that is about to be removed.
    const std::string name(nodeName(n));
    pugi::xml_node parent = n.parent();
    if (!parent.remove_child(n) && prompter)
        prompter->message(QStringLiteral("Błąd usunięcia węzła <%1> (%2)").arg(q(path), q(name)));
}

void setNodeText(pugi::xml_node node, std::string_view text)
{
    // pugixml takes a NUL-terminated string, which a view does not promise. The copy also keeps
    // the text intact when it is a view of the very node being set.
    const std::string value(text);
    switch (node.type()) {
    case pugi::node_pcdata:
    case pugi::node_cdata:
        node.set_value(value.c_str());
        return;
    case pugi::node_element: {
        pugi::xml_node c = node.first_child();
        // Embedded text is replaced where it is; a text child added beside it would leave the
        // element with two texts.
        if (*node.value() && !c) {
            node.set_value(value.c_str());
            return;
        }
        if (!c) {
            node.append_child(pugi::node_pcdata).set_value(value.c_str());
            return;
        }
        if (!c.next_sibling() && !*node.value() && (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)) {
            c.set_value(value.c_str());
            return;
        }
        // Even a comment beside the text ends up here, although nodeTextIn can read such an
        // element.
        throw TabuloError(QStringLiteral("Węzeł <%1> zawiera inne dane niż tekst").arg(q(node.name())));
    }
    default:
        throw TabuloError(QStringLiteral("Nie można ustawić tekstu węzła %1").arg(q(nodeName(node))));
    }
}

// A missing node is not created, and nothing is reported about it. With removeEmpty false an empty
// text empties the node instead of removing it.
void setTextAt(pugi::xml_node start, std::string_view path, std::string_view text, bool removeEmpty,
                Prompter* prompter)
{
    if (text.empty() && removeEmpty) {
        removeNodeAt(start, path, prompter);
        return;
    }
    const pugi::xml_node n = findNode(start, path, false);
    if (n)
        setNodeText(n, text);
}

void setDateAt(pugi::xml_node start, std::string_view path, DateValue date, Prompter* prompter)
{
    setTextAt(start, path, date == 0 ? std::string() : formatDate(date), true, prompter);
}

void setAmountAt(pugi::xml_node start, std::string_view path, AmountSum cents)
{
    setTextAt(start, path, amountText(cents), false, nullptr);
}

// Writes no terminating NUL; the caller provides room for ten characters and keeps track of the
// length.
void formatDate(DateValue date, char* out)
{
    std::int64_t y = 0;
    unsigned m = 0, d = 0;
    civilFromDays(kEpoch18991230 + date, y, m, d);
    // Dates of the ledger lie in the years 1 to 9999; others keep their last four digits.
    const auto yy = static_cast<unsigned>(((y % 10000) + 10000) % 10000);
    out[0] = static_cast<char>('0' + yy / 1000);
    out[1] = static_cast<char>('0' + yy / 100 % 10);
    out[2] = static_cast<char>('0' + yy / 10 % 10);
    out[3] = static_cast<char>('0' + yy % 10);
    out[4] = '-';
    out[5] = static_cast<char>('0' + m / 10);
    out[6] = static_cast<char>('0' + m % 10);
    out[7] = '-';
    out[8] = static_cast<char>('0' + d / 10);
    out[9] = static_cast<char>('0' + d % 10);
}

std::string formatDate(DateValue date)
{
    char buf[12];
    formatDate(date, buf);
    // The length is given because the buffer holds no NUL.
    return std::string(buf, 10);
}

} // namespace tabulo::xml
