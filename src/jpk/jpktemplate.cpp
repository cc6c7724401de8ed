/*
 * Builds the XML text of an empty document from its description: a root with namespaces and schema
 * address, the header elements with their preset texts, and one blank row and control element per
 * section. The text grows strictly front to back in one string, so each start tag must be matched
 * by its end tag before the next part begins. The header tracks its open elements in a shared
 * list, while sections take their depth as an argument and recurse for nested rows. The
 * description's body order, when given, decides how header parts and sections interleave;
 * otherwise the whole header comes first.
 */
#include "jpktemplate.h"

#include "core/documentstructure.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>

namespace tabulo::jpk {

namespace {

QString qualified(const char* prefix, const char* element)
{
    return *prefix ? QString::fromLatin1(prefix) + u':' + QString::fromLatin1(element) : QString::fromLatin1(element);
}

QString indent(qsizetype depth) { return QString(depth * 2, u' '); }

// Attributes and text go in as they stand, without escaping, so the description must hold them in
// valid XML form. An empty text still gives a start and an end tag, not a self-closing one.
QString emptyElement(qsizetype depth, const QString& name, const char* attributes, const char* text)
{
    const QString attrs = *attributes ? u' ' + QString::fromUtf8(attributes) : QString();
    return indent(depth) + u'<' + name + attrs + u'>' + QString::fromUtf8(text) + QStringLiteral("</") + name
           + QStringLiteral(">\n");
}

// The template: the header's elements and one row of each section, with empty texts.
QString buildTemplate(const DocumentSpec& doc)
{
    QString out = QString::fromUtf8(doc.declaration) + u'\n';
    if (*doc.comment)
        out += QStringLiteral("<!--") + QString::fromUtf8(doc.comment) + QStringLiteral("-->\n");
    // The root's start tag stays unclosed here, because the namespaces and the schema address are
    // appended to it as attributes.
    out += u'<' + QString::fromLatin1(doc.rootElement);
    for (const NamespaceSpec& ns : doc.namespaces)
        out += (*ns.prefix ? QStringLiteral(" xmlns:") + QString::fromLatin1(ns.prefix) : QStringLiteral(" xmlns"))
               + QStringLiteral("=\"") + QString::fromUtf8(ns.uri) + u'"';
    if (*doc.schemaLocation) {
        // With a namespace, the attribute holds a pair, the first namespace's URI and then the
        // address, so the description must list at least one namespace.
        if (doc.schemaLocationWithNamespace)
            out += QStringLiteral(" xsi:schemaLocation=\"") + QString::fromUtf8(doc.namespaces.front().uri) + u' '
                   + QString::fromUtf8(doc.schemaLocation) + u'"';
        else
            out += QStringLiteral(" xsi:noNamespaceSchemaLocation=\"") + QString::fromUtf8(doc.schemaLocation) + u'"';
    }
    out += QStringLiteral(">\n");

    // The header: each parent path opened once, in the order the fields first name it. Within a
    // parent the file holds the fields without a mapping row first, then the others in the mapping
    // table's order (for the identifier not the window's), unless the header is in the file's order.
    QStringList open; // the elements open now
    // Closes and opens only what differs between the open path and the wanted one. With A/B open
    // and A/C wanted, the common part is 1: B is closed at depth 2, then C opened at depth 2, and
    // A stays open.
    const auto moveTo = [&](const QStringList& path) {
        qsizetype common = 0;
        while (common < open.size() && common < path.size() && open[common] == path[common])
            ++common;
        while (open.size() > common) {
            // Taken before takeLast() shrinks the list, so the end tag lines up with its start
            // tag.
            const qsizetype depth = open.size();
            out += indent(depth) + QStringLiteral("</") + open.takeLast() + QStringLiteral(">\n");
        }
        while (open.size() < path.size()) {
            open.append(path[open.size()]);
            out += indent(open.size()) + u'<' + open.last() + QStringLiteral(">\n");
        }
    };
    const auto writeField = [&](const HeaderFieldSpec& h) {
        out += emptyElement(open.size() + 1, qualified(h.prefix, h.element), h.attributes, h.templateText);
    };
    QStringList parents;
    // Variant fields have no element of their own here; their number becomes part of a row's name
    // instead.
    for (const HeaderFieldSpec& h : doc.header)
        if (h.role != HeaderRole::Variant && !parents.contains(QString::fromLatin1(h.parent)))
            parents.append(QString::fromLatin1(h.parent));
    // The header parents below one child of the document element, or all of them for "".
    const auto writeHeader = [&](const QString& top) {
        for (const QString& parent : parents) {
            if (!top.isEmpty() && parent.section(u'/', 0, 0) != top)
                continue;
            const auto choice = std::find_if(doc.choices.begin(), doc.choices.end(), [&](const HeaderChoiceSpec& c) {
                return parent == QLatin1StringView(c.parent);
            });
            // A parent with a choice gets only the first form, opened as one more level below it.
            // The form's list sets the order of the children, and a child without a matching
            // header field is left out.
            if (choice != doc.choices.end()) {
                const ChoiceFormSpec& form = choice->forms.front();
                moveTo(parent.split(u'/') << QString::fromLatin1(form.element));
                for (const ChoiceFormSpec::Child& c : form.children)
                    for (const HeaderFieldSpec& h : doc.header)
                        if (parent == QLatin1StringView(h.parent) && qstrcmp(h.element, c.element) == 0)
                            writeField(h);
                continue;
            }
            moveTo(parent.split(u'/'));
            std::vector<const HeaderFieldSpec*> fields;
            for (const HeaderFieldSpec& h : doc.header)
                if (h.role != HeaderRole::Variant && parent == QLatin1StringView(h.parent))
                    fields.push_back(&h);
            // The sort must be stable: fields with equal mapping rows keep the description's
            // order.
            if (!doc.headerInFileOrder)
                std::stable_sort(fields.begin(), fields.end(),
                                 [](const HeaderFieldSpec* a, const HeaderFieldSpec* b) {
                                     return a->mappingRow < b->mappingRow;
                                 });
            for (const HeaderFieldSpec* h : fields)
                writeField(*h);
        }
        // Closes whatever is still open, so the next part starts directly below the root. When no
        // parent matched, nothing is open and nothing is written.
        moveTo({});
    };

    // A section's row (in its wrapper, with the rows nested in it) and its control element.
    const auto writeSection = [&](const auto& self, const SectionSpec& s, qsizetype depth) -> void {
        qsizetype rowDepth = depth;
        if (*s.wrapperElement) {
            out += indent(depth) + u'<' + QString::fromLatin1(s.wrapperElement) + QStringLiteral(">\n");
            ++rowDepth;
        }
        // The row's name takes the variant from the header field's initial value; it stays 0 when
        // there is no such field or the value is not a number.
        int variant = 0;
        if (*s.rowVariant)
            if (const HeaderFieldSpec* h = doc.headerByElement(QString::fromLatin1(s.rowVariant)))
                variant = QByteArray(h->initial).toInt();
        const QString row = s.rowName(variant);
        out += indent(rowDepth) + u'<' + row
               + (*s.rowAttributes ? u' ' + QString::fromUtf8(s.rowAttributes) : QString()) + QStringLiteral(">\n");
        // The number element always comes first in the row, so the loop below skips a field of the
        // same name rather than writing it twice.
        if (*s.numberElement)
            out += emptyElement(rowDepth + 1, QString::fromLatin1(s.numberElement), "", "");
        const char* branch = nullptr; // the template holds the first branch of a choice
        for (const FieldSpec& f : s.fields) {
            if (!*f.element || qstrcmp(f.element, s.numberElement) == 0)
                continue;
            if (*f.branch) {
                // The first field with a branch fixes the choice: for branches a, a, b only the
                // two a fields are written. Fields without a branch are written in either case.
                if (!branch)
                    branch = f.branch;
                if (qstrcmp(f.branch, branch) != 0)
                    continue;
            }
            out += emptyElement(rowDepth + 1, QString::fromLatin1(f.element), "", "");
        }
        // Nested rows go in before this row's end tag, after its own fields.
        for (const SectionSpec* child : doc.children(s))
            self(self, *child, rowDepth + 1);
        out += indent(rowDepth) + QStringLiteral("</") + row + QStringLiteral(">\n");
        if (*s.wrapperElement)
            out += indent(depth) + QStringLiteral("</") + QString::fromLatin1(s.wrapperElement) + QStringLiteral(">\n");
        // The control element is a sibling of the wrapper, not of the row, hence depth and not
        // rowDepth.
        if (*s.controlElement) {
            out += indent(depth) + u'<' + QString::fromLatin1(s.controlElement) + QStringLiteral(">\n");
            for (const ControlSpec& c : s.controls)
                out += emptyElement(depth + 1, QString::fromLatin1(c.element), "", "");
            out += indent(depth) + QStringLiteral("</") + QString::fromLatin1(s.controlElement) + QStringLiteral(">\n");
        }
    };
    const auto topElement = [](const SectionSpec& s) { return *s.wrapperElement ? s.wrapperElement : s.rowElement; };

    if (doc.bodyOrder.empty()) {
        writeHeader({});
        // A section with a parent is skipped, as its parent's row writes it.
        for (const SectionSpec& s : doc.sections)
            if (!*s.parentSection)
                writeSection(writeSection, s, 1);
    } else {
        // Each name is tried as a section, as the document's control element and as the first step
        // of header parents; what does not match writes nothing. A part whose name is absent from
        // the order is therefore left out of the template.
        for (const char* top : doc.bodyOrder) {
            for (const SectionSpec& s : doc.sections)
                if (!*s.parentSection && qstrcmp(topElement(s), top) == 0)
                    writeSection(writeSection, s, 1);
            if (qstrcmp(doc.controlElement, top) == 0) {
                out += indent(1) + u'<' + QString::fromLatin1(doc.controlElement) + QStringLiteral(">\n");
                for (const DocumentControlSpec& c : doc.controls)
                    out += emptyElement(2, QString::fromLatin1(c.element), "", "");
                out += indent(1) + QStringLiteral("</") + QString::fromLatin1(doc.controlElement) + QStringLiteral(">\n");
            }
            writeHeader(QString::fromLatin1(top));
        }
    }
    out += QStringLiteral("</") + QString::fromLatin1(doc.rootElement) + QStringLiteral(">\n");
    return out;
}

} // namespace

QString templateText()
{
    // Built on the first call and kept; later calls return the same text.
    static const QString text = buildTemplate(jpkKr1());
    return text;
}

QString templateText(const DocumentSpec& document)
{
    // Compares addresses, not contents: only the jpkKr1() object itself gets the kept text, and
    // other descriptions are built anew on each call.
    return &document == &jpkKr1() ? templateText() : buildTemplate(document);
}

QString templateSchemaLocation() { return QString::fromUtf8(jpkKr1().schemaLocation); }

} // namespace tabulo::jpk
