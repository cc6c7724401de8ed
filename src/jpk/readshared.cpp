// What the loads of every document share: the file streamed through a handler, the readers of
// the sections' rows, the form's system code, the closing message.

#include "reader.h"

#include "xml/piecereader.h"
#include "xml/qzxml.h"
#include "readerinternal.h"
#include "rowreader.h"

#include "core/error.h"
#include "core/prompter.h"
#include "core/workspace.h"

#include <QStringList>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace tabulo::jpk::internal {

using namespace tabulo::xml;

namespace {

// The attribute of the form's system code, which the reader insists on.
constexpr std::string_view kSystemCode = "kodSystemowy";

} // namespace

// Each reader keeps a reference to its element of n.sections, so that vector must already hold one
// entry per section and must not be resized while the readers live. loadJpk sizes and zeroes it
// before calling the load. The readers come in the order of the document's sections, so index i
// means the same section in both.
std::vector<SectionReader> sectionReaders(Workspace& ws, LoadCounts& n)
{
    const DocumentSpec& document = ws.document();
    std::vector<SectionReader> readers;
    readers.reserve(document.sections.size());
    for (size_t i = 0; i < document.sections.size(); ++i) {
        const SectionSpec& s = document.sections[i];
        readers.emplace_back(s.rowElement, ws.ledger(s.mapping), ws.blockChecked(s.mapping, BlockSetting::Append), s.trimOnLoad,
                             n.sections[i]);
    }
    return readers;
}

StreamedDocument::~StreamedDocument()
{
    if (m_progress)
        m_progress->finish();
}

std::optional<LoadStatus> StreamedDocument::read(const DocumentSpec& document, Prompter& prompter)
{
    // The file has to be streamed first: root() looks into the document this call builds.
    if (const QString failure = m_pieces.read(); !failure.isEmpty()) {
        prompter.message(QStringLiteral("Błąd wczytania pliku XML\r") + failure);
        return LoadStatus::OpenFailed;
    }
    if (!nameMatches(nodeName(root()), document.rootElement)) {
        prompter.message(
            QStringLiteral("Plik XML nie zawiera bloku <%1>").arg(QString::fromUtf8(document.rootElement)));
        return LoadStatus::NotJpk;
    }
    return std::nullopt;
}

// Only a code that is found and differs gives false; when its parent or the element itself is not
// found, the result stays true.
bool systemCodeMatches(const DocumentSpec& document, ElementPaths& parents, Prompter& prompter)
{
    // The first header field whose attributes mention the system code says where in the file to
    // look for it.
    const HeaderFieldSpec* code = nullptr;
    for (const HeaderFieldSpec& h : document.header)
        if (std::string_view(h.attributes).find(kSystemCode) != std::string_view::npos) {
            code = &h;
            break;
        }
    // A document description without such a field has nothing to compare.
    if (!code)
        return true;
    if (const pugi::xml_node parent = parents.find(code->parent)) {
        if (const pugi::xml_node kod = findNodeOrSay(parent, code->element, false, prompter)) {
            if (attributeValue(kod, kSystemCode) != document.systemCode) {
                prompter.message(QStringLiteral("Plik XML nie zawiera odpowiedniego atrybutu KodSystemowy=\"%1\"")
                                     .arg(QString::fromUtf8(document.systemCode)));
                return false;
            }
        }
    }
    return true;
}

// Copies from n.sections, so it has to run after the rows are counted. loadJpk calls it before it
// looks at taken.all, so a stopped load has its named counts too.
void nameCounts(LoadCounts& n, const DocumentSpec& document)
{
    const auto of = [&](MappingTable t) {
        for (size_t i = 0; i < document.sections.size(); ++i)
            if (document.sections[i].mapping == t)
                return n.sections[i];
        // A document without a section for this mapping reports no rows.
        return 0;
    };
    n.zois = of(MappingTable::ZOiS);
    n.dziennik = of(MappingTable::DZ);
    n.zapisy = of(MappingTable::KZ);
}

// With sections named A and B that took 3 and 2 rows, the text starts "Wczytano pozycji A:3, B:2".
// Each kind of loss adds its own line only when it occurred.
QString loadedMessage(const Workspace& ws, const LoadCounts& n, size_t cut, size_t replaced)
{
    const DocumentSpec& document = ws.document();
    QStringList loaded;
    for (size_t i = 0; i < document.sections.size(); ++i)
        loaded.append(QString::fromUtf8(document.sections[i].loadName) + u':' + QString::number(n.sections[i]));
    // What the tables could not hold as it was is said once, at the end.
    QString changed;
    if (cut)
        changed += QStringLiteral("\r\nTeksty skrócone do rozmiaru pola: %1").arg(cut);
    if (replaced)
        changed += QStringLiteral("\r\nZnaki spoza Windows-1250 zastąpione przez \"?\": %1").arg(replaced);
    // The number shown is the total, while the lines under it are those the list carries.
    if (const ValueProblemList problems = valueProblems(ws, 5); problems.total > 0) {
        changed += QStringLiteral("\r\nKwoty zaokrąglone lub nieczytelne: %1").arg(problems.total);
        for (const QString& line : problems.lines)
            changed += QStringLiteral("\r\n") + line;
    }
    return QStringLiteral("Wczytano pozycji ") + loaded.join(QStringLiteral(", ")) + changed;
}

} // namespace tabulo::jpk::internal
