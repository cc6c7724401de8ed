#pragma once

#include "core/ledgertable.h"

#include <QString>
#include <algorithm>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tabulo {
class Prompter;
}

// Node paths over a pugixml DOM: a path is name patterns joined by "|"; "^" asks for a direct
// child, a "*" ends a prefix pattern, and a pattern without ":" ignores the node's namespace prefix.
// All texts are UTF-8, as pugixml holds them.
namespace tabulo::xml {

/// UTF-8 text (an element's, a name of the description) as a QString.
inline QString q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
inline QString q(const char* s) { return QString::fromUtf8(s); }
/// Empty once its blanks are collapsed (control characters are left out of the file anyway).
inline bool blank(std::string_view s)
{
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

/// The node's name as a DOM reports it: the qualified name of an element, "#text", "#comment", ...
[[nodiscard]] std::string_view nodeName(pugi::xml_node node);

/// True when a node name passes a name pattern.
[[nodiscard]] bool nameMatches(std::string_view name, std::string_view pattern);
[[nodiscard]] bool nameMatches(const QString& name, const QString& pattern);

/// The first direct child whose name passes the pattern, or no node.
[[nodiscard]] pugi::xml_node findChildNode(pugi::xml_node parent, std::string_view pattern);

/// The node at a path from start; with subtreeOnly false the start node's siblings are tested
/// by name as well. Every node is tested at most once.
[[nodiscard]] pugi::xml_node findNode(pugi::xml_node start, std::string_view path, bool subtreeOnly = false);

/// As findNode; a node not found is reported as "Nie odnaleziono <path>".
pugi::xml_node findNodeOrSay(pugi::xml_node start, std::string_view path, bool subtreeOnly,
                                    Prompter& prompter);

/// Elements at paths of steps joined by "/" ("Podmiot1/AdresPodmiotu"), each step found from the
/// one before (the first from the start node) as findNodeOrSay finds it; the empty path is
/// the start node. A step is sought, and said when missing, once: later paths through it take
/// what was found.
class ElementPaths
{
public:
    ElementPaths(pugi::xml_node start, Prompter& prompter) : m_start(start), m_prompter(prompter) {}

    /// The element at the path, or no node when a step of it is missing.
    [[nodiscard]] pugi::xml_node find(std::string_view path);

private:
    pugi::xml_node m_start;
    Prompter& m_prompter;
    std::vector<std::pair<std::string, pugi::xml_node>> m_found;
};

/// The node's name without its namespace prefix; empty for no node.
[[nodiscard]] std::string_view localNodeName(pugi::xml_node node);

/// The text of an element (its text and CDATA pieces joined, comments and processing
/// instructions passed over; empty when it holds an element), of a text or CDATA node; else
/// empty. A text in pieces is joined in scratch, which the result may point into.
[[nodiscard]] std::string_view nodeTextIn(pugi::xml_node node, std::string& scratch);
/// The same with a scratch of the thread's own: the result is valid until the next call.
[[nodiscard]] std::string_view nodeText(pugi::xml_node node);

/// A value without the blanks, tabs and line breaks around it, as XML Schema collapses a
/// number or a date.
[[nodiscard]] std::string_view xmlTrimmed(std::string_view s);

/// An attribute's value by its qualified name; empty when absent.
[[nodiscard]] std::string_view attributeValue(pugi::xml_node element, std::string_view name);

/// The text at a path, or the default when nothing is found (reported unless silent).
[[nodiscard]] QString textAtPath(pugi::xml_node start, std::string_view path, const QString& fallback,
                                   bool silent, Prompter* prompter);
/// The text at a path, silently; empty when nothing is found.
[[nodiscard]] QString textAtPath(pugi::xml_node start, std::string_view path);

/// A "yyyy-mm-dd" text (characters 5 and 8 free) as a date value; 0 when it is none.
[[nodiscard]] DateValue textToDate(std::string_view text);
/// The date held at a path; 0 when nothing is found or the text is no date.
[[nodiscard]] DateValue dateAtPath(pugi::xml_node start, std::string_view path);

/// Removes the node at a path; a failed removal is reported (when a prompter is given).
void removeNodeAt(pugi::xml_node start, std::string_view path, Prompter* prompter = nullptr);

/// Sets the text of the node at a path; an empty text with removeEmpty removes the node.
/// Throws TabuloError when the node holds other content than one text.
void setTextAt(pugi::xml_node start, std::string_view path, std::string_view text, bool removeEmpty = true,
                Prompter* prompter = nullptr);
/// Sets a date as "yyyy-mm-dd"; the date value 0 removes the node.
void setDateAt(pugi::xml_node start, std::string_view path, DateValue date, Prompter* prompter = nullptr);
/// Sets an amount (or a sum of amounts) with two decimals (see writeAmount); never removes the node.
void setAmountAt(pugi::xml_node start, std::string_view path, AmountSum cents);

/// Sets the text of one node (see setTextAt); throws TabuloError for other content.
void setNodeText(pugi::xml_node node, std::string_view text);

/// A date value as "yyyy-mm-dd" (exactly 10 characters written into out).
void formatDate(DateValue date, char* out);
[[nodiscard]] std::string formatDate(DateValue date);

} // namespace tabulo::xml
