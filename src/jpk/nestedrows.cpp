// The rows of a document laid out by its body order (JPK_KR_PD): the header through the
// template's DOM, the rows streamed, the rows of a nested section inside their parent's rows.

#include "rows.h"
#include "writerinternal.h"

#include "jpktemplate.h"
#include "schema/pdschemafacts.h"
#include "xml/qzxml.h"

#include "core/error.h"
#include "core/prompter.h"
#include "core/workspace.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <charconv>
#include <cstring>
#include <cmath>
#include <unordered_map>

namespace tabulo::jpk::internal {

using namespace tabulo::xml;
using schema::SchemaFacts;
using schema::schemaFacts;

namespace {

// ---- values ----

[[noreturn]] void fail(const QString& message) { throw TabuloError(message); }

// ---- the header ----

bool present(Workspace& ws, const HeaderFieldSpec& h)
{
    // A date that is set but not valid counts as absent, the same test setHeaderValue makes before
    // it falls back on another field or fails.
    if (h.type == FieldType::Date) {
        const auto d = ws.headerDate(h);
        return d && d->isValid();
    }
    return !blank(headerValue(ws.header(h)));
}

// Fails when element is one of the schema's currency elements and the trimmed value is not in its
// currency list; the comparison is exact, letter case included. Values of other elements pass
// through, so setHeaderValue can call this for its whole default case. where goes into the message
// and nowhere else.
void checkCurrency(const std::string& value, const char* element, const QString& where)
{
    const SchemaFacts& facts = schemaFacts(jpkKrPd());
    if (facts.currencyElements.contains(QByteArray(element)) &&
        !facts.currencies.contains(QByteArray::fromStdString(std::string(xmlTrimmed(value)))))
        fail(QStringLiteral("Kod waluty \"%1\" %2 nie należy do listy walut JPK_KR_PD").arg(q(value), where));
}

// One header value into its element below parent; an empty optional value leaves it out.
void setHeaderValue(Workspace& ws, const HeaderFieldSpec& h, pugi::xml_node parent, Prompter& prompter)
{
    const QString where = QStringLiteral("w nagłówku <%1>").arg(q(h.element));
    if (h.kind == ControlKind::Check) {
        setTextAt(parent, h.element, ws.headerChecked(h) ? "1" : "", true, &prompter);
        return;
    }
    if (h.type == FieldType::Date) {
        auto date = ws.headerDate(h);
        // A missing or invalid date is taken from the header field that emptyTakes names. This
        // goes one step: the other field's own emptyTakes is not followed, and its date is checked
        // again below.
        if ((!date || !date->isValid()) && *h.emptyTakes)
            if (const HeaderFieldSpec* other = ws.document().headerByElement(q(h.emptyTakes)))
                date = ws.headerDate(*other);
        if (!date || !date->isValid()) {
            if (!h.optional)
                fail(QStringLiteral("Brak daty <%1> w nagłówku").arg(q(h.element)));
            setDateAt(parent, h.element, 0, &prompter);
            return;
        }
        setDateAt(parent, h.element, dateValueFromQDate(*date), &prompter);
        return;
    }
    // headerValue has already dropped the control characters, so a value made of nothing else is
    // blank here and is treated as a missing one.
    const std::string value = headerValue(ws.header(h));
    if (blank(value)) {
        if (!h.optional)
            fail(QStringLiteral("Brak wartości <%1> w nagłówku").arg(q(h.element)));
        setTextAt(parent, h.element, "", true, &prompter);
        return;
    }
    const std::string_view v = xmlTrimmed(value);
    switch (h.type) {
    case FieldType::Float: {
        // Either decimal sign; more than two decimal places is no amount the file can hold.
        Amount amount;
        // A comma anywhere in the text makes the comma the decimal sign, otherwise it is the
        // point. "12,50" and "12.50" therefore both give 1250 cents.
        const char point = v.find(',') != std::string_view::npos ? ',' : '.';
        const AmountRead read = readDecimal(v, point, amount);
        // Too many decimal places gets a message of its own, because the number itself was
        // readable; the other faults share the one below.
        if (read == AmountRead::Rounded)
            fail(QStringLiteral("Kwota <%1> w nagłówku ma więcej niż 2 miejsca po przecinku: %2").arg(q(h.element), q(value)));
        if (read != AmountRead::Exact)
            fail(QStringLiteral("Niepoprawna kwota <%1> w nagłówku: %2").arg(q(h.element), q(value)));
        setAmountAt(parent, h.element, amount.cents());
        return;
    }
    case FieldType::Integer: {
        int n = 0;
        const auto r = std::from_chars(v.data(), v.data() + v.size(), n);
        // The whole text must be the number: for "12a" the reading stops at "a" and r.ptr is short
        // of the end. The range counts only when maximum is above minimum, so a field with both
        // equal takes any int.
        if (r.ec != std::errc() || r.ptr != v.data() + v.size() ||
            (h.maximum > h.minimum && (n < h.minimum || n > h.maximum)))
            fail(QStringLiteral("Wartość <%1> w nagłówku musi być liczbą od %2 do %3, jest: %4")
                     .arg(q(h.element))
                     .arg(h.minimum)
                     .arg(h.maximum)
                     .arg(q(value)));
        // The number is written back from n rather than copied from the text, so "007" goes into
        // the file as "7".
        setTextAt(parent, h.element, std::to_string(n), true, &prompter);
        return;
    }
    default:
        checkCurrency(value, h.element, where);
        setTextAt(parent, h.element, value, true, &prompter);
    }
}

// The header's choices: each parent gets the form its deciding value names, with that form's
// children in its order.
void fillChoice(Workspace& ws, const HeaderChoiceSpec& choice, pugi::xml_node parent)
{
    const DocumentSpec& doc = ws.document();
    const HeaderFieldSpec* decider = doc.headerByElement(q(choice.decidedBy));
    // Without a deciding field in the header, the form is chosen for an empty string.
    const ChoiceFormSpec& form = choice.formFor(decider ? ws.header(*decider) : QString());
    // Whatever the template holds under parent goes first, so that parent ends with one form and
    // its children come in the form's order, not the template's.
    while (parent.first_child())
        parent.remove_child(parent.first_child());
    pugi::xml_node e = parent.append_child(form.element);
    for (const ChoiceFormSpec::Child& c : form.children) {
        const HeaderFieldSpec* h = doc.headerByElement(q(c.element));
        if (!h)
            continue;
        std::string value = headerValue(ws.header(*h));
        // The choice reads the country code in any letter case; the schema's list is upper case.
        if (std::strcmp(c.element, choice.decidedBy) == 0)
            value = QString::fromStdString(std::string(xmlTrimmed(value))).toUpper().toStdString();
        if (blank(value)) {
            if (!c.optional)
                fail(QStringLiteral("Brak wartości <%1> w nagłówku (%2)").arg(q(c.element), q(form.element)));
            continue;
        }
        // The prefix is joined to the element with a colon, p:E for prefix p and element E; an
        // empty prefix gives the bare element name.
        const std::string name = *h->prefix ? std::string(h->prefix) + ":" + h->element : std::string(h->element);
        e.append_child(name.c_str()).text().set(value.c_str());
    }
}

// The variant number of a header Variant field (WariantZOiS), checked against its range.
int variantOf(Workspace& ws, const char* element)
{
    // A document without this field gets variant 0, the same number layOutNested passes for a
    // section that names no variant field.
    const HeaderFieldSpec* h = ws.document().headerByElement(q(element));
    if (!h)
        return 0;
    bool ok = false;
    const QString text = ws.header(*h).trimmed();
    // An empty field reads as its initial value. That value goes through the same range check,
    // which here applies even when minimum and maximum are equal.
    const int n = (text.isEmpty() ? QString::fromUtf8(h->initial) : text).toInt(&ok);
    if (!ok || n < h->minimum || n > h->maximum)
        fail(QStringLiteral("Wartość <%1> musi być liczbą od %2 do %3, jest: %4")
                 .arg(q(element))
                 .arg(h->minimum)
                 .arg(h->maximum)
                 .arg(text));
    return n;
}

// Checks the pairs before touching the DOM, then fills the choices, then the single fields. Each
// pair is checked from the field that names it in pairedWith, so catching either half missing
// takes a pairedWith on both fields. False means that a parent element was not found; by then part
// of the header may already be filled, and layOutNested gives up with MissingElement.
bool fillPdHeader(Workspace& ws, Prompter& prompter, pugi::xml_node root, const GenerateOptions& options)
{
    const DocumentSpec& doc = ws.document();
    // Paired values: both or neither.
    for (const HeaderFieldSpec& h : doc.header)
        if (*h.pairedWith)
            if (const HeaderFieldSpec* other = doc.headerByElement(q(h.pairedWith));
                other && present(ws, h) && !present(ws, *other))
                fail(QStringLiteral("Podano <%1> bez <%2>: należy podać obie wartości albo żadnej")
                         .arg(q(h.element), q(h.pairedWith)));
    ElementPaths parents(root, prompter);
    for (const HeaderChoiceSpec& c : doc.choices) {
        const pugi::xml_node parent = parents.find(c.parent);
        if (!parent)
            return false;
        fillChoice(ws, c, parent);
    }
    bool stamped = false;
    for (const HeaderFieldSpec& h : doc.header) {
        // Fixed and Variant fields are not written here and keep what the template holds;
        // variantOf reads a variant from the workspace when the row names are chosen.
        if (h.role == HeaderRole::Fixed || h.role == HeaderRole::Variant)
            continue;
        // Fields whose parent belongs to a choice were written by fillChoice. Setting them again
        // here would work against the form it has just built.
        if (std::any_of(doc.choices.begin(), doc.choices.end(),
                        [&](const HeaderChoiceSpec& c) { return std::strcmp(c.parent, h.parent) == 0; }))
            continue;
        const pugi::xml_node parent = parents.find(h.parent);
        if (!parent)
            return false;
        // stampCreationTime sets all the Stamp fields of the document together, so one call is
        // enough and they share one moment. It must come before setHeaderValue, which reads the
        // value back from the workspace. options.now, when given, replaces the system clock.
        if (h.role == HeaderRole::Stamp && !stamped) {
            stampCreationTime(ws, options.now ? options.now() : QDateTime::currentDateTime());
            stamped = true;
        }
        setHeaderValue(ws, h, parent, prompter);
    }
    return true;
}

// ---- the rows ----

SectionPlan planSection(const SectionSpec& s, const LedgerTable& t, int variant, int depth)
{
    // Turns a section's specification into the columns its rows are printed from, in the order of
    // the fields. The plan keeps pointers to the specification, the table and the schema's
    // dictionaries, so these must outlive it.
    SectionPlan p;
    p.spec = &s;
    p.table = &t;
    p.rowName = utf8(s.rowName(variant));
    p.depth = depth;
    const SchemaFacts& facts = schemaFacts(jpkKrPd());
    const auto rowChildren = facts.rowChildren.constFind(QByteArray::fromStdString(p.rowName));
    // Two spaces a level, one level deeper than the row itself: fields of a row at depth 1 start
    // after 4 spaces, at depth 2 after 6.
    const std::string indent(static_cast<size_t>(depth + 1) * 2, ' ');
    std::vector<const char*> branches;
    for (const FieldSpec& f : s.fields) {
        if (!*f.element)
            continue;
        // The tags are built once here instead of for each row. The column number is -1 when the
        // table has no field of that name, which checkRows treats as an empty cell.
        Column c{&f, fieldForElement(t, f.element), indent + "<" + f.element + ">",
                 std::string("</") + f.element + ">\n"};
        // This is the specification's view of what is required; the schema's facts replace it
        // below when they list this element for the row.
        c.required = !f.optional && !f.numberedWhenEmpty && !*f.derivedFrom;
        if (*f.derivedFrom)
            c.derivedFrom = fieldForElement(t, f.derivedFrom);
        // Columns with the same branch name are alternatives to those of other branches, and get
        // the branch's index in order of first appearance. branchAmount keeps the first column of
        // each branch. For columns A, B (x), C (x), D (y), B and C get branch 0, D gets branch 1,
        // and branchAmount is {1, 3}.
        if (*f.branch) {
            auto it = std::find_if(branches.begin(), branches.end(),
                                   [&](const char* b) { return std::strcmp(b, f.branch) == 0; });
            if (it == branches.end()) {
                branches.push_back(f.branch);
                // The column is added at the end of the loop, so the present size is the index it
                // will have.
                p.branchAmount.push_back(static_cast<int>(p.columns.size()));
                // push_back may move the vector's storage, so the iterator is taken anew.
                it = branches.end() - 1;
            }
            c.branch = static_cast<int>(it - branches.begin());
        }
        if (rowChildren != facts.rowChildren.cend()) {
            const auto child = rowChildren->constFind(QByteArray(f.element));
            if (child != rowChildren->cend()) {
                // The schema for this row name decides, even against the optional flag above, so
                // the same field can be required in one variant and not in another. A derived
                // field is still never required, as its value can come from another column.
                c.required = child->required && !*f.derivedFrom;
                // An empty dictionary means there is no list to check against, so it is not
                // attached and checkRows leaves the value alone.
                if (!child->dictionary.isEmpty())
                    c.dictionary = &child->dictionary;
            }
        }
        c.currency = facts.currencyElements.contains(QByteArray(f.element));
        p.columns.push_back(std::move(c));
    }
    return p;
}

// Every cell the file needs is there and fits; the first fault stops the generation.
void checkRows(const SectionPlan& p)
{
    const LedgerTable& t = *p.table;
    const QString section = q(p.spec->messageName);
    // Messages about tags name the account by the table's first field. For a table without fields
    // the -1 makes cellXmlText return an empty text.
    const int account = t.fieldCount() > 0 ? 0 : -1;
    for (qsizetype r = 0; r < t.rowCount(); ++r) {
        // One branch is chosen for each row, and the columns of the others are passed over, so
        // whatever they hold cannot stop the generation.
        const int branch = p.branchAmount.empty() ? -1 : p.chosenBranch(r);
        for (size_t i = 0; i < p.columns.size(); ++i) {
            const Column& c = p.columns[i];
            if (c.branch >= 0 && c.branch != branch)
                continue;
            // The first column of the chosen branch may be empty without the general message
            // below; the other required columns of that branch may not.
            const bool isAmountOfBranch = c.branch >= 0 && p.branchAmount[static_cast<size_t>(c.branch)] == static_cast<int>(i);
            // Empty means no such column, a null, or a text of blanks. An amount or a number of
            // zero is a value.
            const bool empty = c.col < 0 || t.isNull(r, c.col) ||
                               (c.spec->type == FieldType::String && blank(t.stringBytes(r, c.col)));
            if (empty) {
                // A missing tag is reported first, with the account and the variant, since the
                // same account may need no such tag under another row name.
                if (c.dictionary && c.required)
                    fail(QStringLiteral("Konto %1 (wiersz %2 sekcji %3) nie ma znacznika <%4>, wymaganego w wariancie %5")
                             .arg(q(cellXmlText(t, r, account)))
                             .arg(r + 1)
                             .arg(section, q(c.spec->element), q(p.rowName)));
                if (c.required && !isAmountOfBranch)
                    fail(QStringLiteral("Brak wartości <%1> w wierszu %2 sekcji %3")
                             .arg(q(c.spec->element))
                             .arg(r + 1)
                             .arg(section));
                continue;
            }
            if (c.spec->type == FieldType::Float && !fitsAmount(t.amount(r, c.col).cents()))
                fail(QStringLiteral("Kwota <%1> w wierszu %2 sekcji %3 nie mieści się w pliku JPK ")
                         .arg(q(c.spec->element))
                         .arg(r + 1)
                         .arg(section) +
                     amountFault(t.amount(r, c.col).cents()));
            // The checks below compare texts with the schema's lists, so amounts, numbers and
            // dates are done at this point. Both comparisons use the trimmed text and are exact in
            // letter case.
            if (c.spec->type != FieldType::String)
                continue;
            const std::string_view v = xmlTrimmed(t.stringBytes(r, c.col));
            if (c.currency && !schemaFacts(jpkKrPd()).currencies.contains(QByteArray(v.data(), static_cast<qsizetype>(v.size()))))
                fail(QStringLiteral("Kod waluty \"%1\" w wierszu %2 sekcji %3 nie należy do listy walut JPK_KR_PD")
                         .arg(q(v))
                         .arg(r + 1)
                         .arg(section));
            if (c.dictionary && !c.dictionary->contains(QByteArray(v.data(), static_cast<qsizetype>(v.size()))))
                fail(QStringLiteral("Znacznik <%1> \"%2\" konta %3 (wiersz %4 sekcji %5) nie należy do słownika "
                                    "wariantu %6")
                         .arg(q(c.spec->element), q(v), q(cellXmlText(t, r, account)))
                         .arg(r + 1)
                         .arg(section, q(p.rowName)));
        }
    }
}

// The nested rows grouped by their parent row in linear time, each group in table order.
void groupChildren(SectionPlan& parent, const SectionPlan& child)
{
    // Fills parent.childStart so that the children of parent row r take the places from
    // childStart[r] up to, not including, childStart[r + 1]. The caller must have set keyCol and
    // joinCol. A repeated parent key, a child without a parent and a parent without children all
    // stop the generation.
    const LedgerTable& pt = *parent.table;
    const LedgerTable& ct = *child.table;
    if (parent.keyCol < 0 || child.joinCol < 0)
        fail(QStringLiteral("Brak pola <%1> łączącego sekcje %2 i %3")
                 .arg(q(child.spec->joinField), q(parent.spec->messageName), q(child.spec->messageName)));
    // The keys are views, not copies, so the parent table's text must stay unchanged while this
    // map is in use.
    std::unordered_map<std::string_view, qsizetype> rowOf;
    rowOf.reserve(static_cast<size_t>(pt.rowCount()));
    for (qsizetype r = 0; r < pt.rowCount(); ++r) {
        const std::string_view key = xmlTrimmed(pt.stringBytes(r, parent.keyCol));
        // emplace keeps the row already stored under a repeated key, which lets the message name
        // both rows. Keys are trimmed here and in parentOf alike, so surrounding blanks do not
        // break a match.
        const auto [it, added] = rowOf.emplace(key, r);
        if (!added)
            fail(QStringLiteral("Numer <%1> \"%2\" powtarza się w wierszach %3 i %4 sekcji %5")
                     .arg(q(child.spec->parentKey), q(key))
                     .arg(it->second + 1)
                     .arg(r + 1)
                     .arg(q(parent.spec->messageName)));
    }
    // Lines mostly come entry by entry: the entry of the line before is tried first, and lines
    // already in their entries' order need no list of their own.
    std::string_view lastKey;
    qsizetype last = -1;
    const auto parentOf = [&](qsizetype r) {
        const std::string_view key = xmlTrimmed(ct.stringBytes(r, child.joinCol));
        if (last >= 0 && key == lastKey)
            return last;
        const auto it = rowOf.find(key);
        if (it == rowOf.end())
            fail(QStringLiteral("Wiersz %1 sekcji %2 należy do zapisu <%3> \"%4\", którego nie ma w sekcji %5")
                     .arg(r + 1)
                     .arg(q(child.spec->messageName), q(child.spec->joinField), q(key), q(parent.spec->messageName)));
        lastKey = key;
        last = it->second;
        return last;
    };
    // Each count goes one place to the right of its parent, so that the running sum below turns
    // counts into starts. With 3 parents and children belonging to parents 0, 2, 1, 0, the counts
    // are {0, 2, 1, 1} and the starts become {0, 2, 3, 4}.
    parent.childStart.assign(static_cast<size_t>(pt.rowCount()) + 1, 0);
    bool inOrder = true;
    for (qsizetype r = 0, before = 0; r < ct.rowCount(); ++r) {
        const qsizetype of = parentOf(r);
        // The children are in order while their parents' row numbers never go down; 0, 2, 1 breaks
        // it at the third row.
        inOrder = inOrder && of >= before;
        before = of;
        ++parent.childStart[static_cast<size_t>(of) + 1];
    }
    for (qsizetype r = 0; r < pt.rowCount(); ++r) {
        // Place r + 1 still holds the plain count here, since the sum is added to it after this
        // test. Reversing the two would hide a parent without children.
        if (parent.childStart[static_cast<size_t>(r) + 1] == 0)
            fail(QStringLiteral("Zapis <%1> \"%2\" (wiersz %3 sekcji %4) nie ma wierszy w sekcji %5")
                     .arg(q(child.spec->parentKey), q(xmlTrimmed(pt.stringBytes(r, parent.keyCol))))
                     .arg(r + 1)
                     .arg(q(parent.spec->messageName), q(child.spec->messageName)));
        parent.childStart[static_cast<size_t>(r) + 1] += parent.childStart[static_cast<size_t>(r)];
    }
    parent.childrenInOrder = inOrder;
    // childRows is left alone in this case: a place in childStart is then already the child's row
    // number.
    if (inOrder)
        return;
    parent.childRows.resize(static_cast<size_t>(ct.rowCount()));
    // One moving place per parent, starting at its first; the last entry of childStart is the end
    // and belongs to no parent. In the example above next starts as {0, 2, 3} and childRows ends
    // as {0, 3, 2, 1}, so the children of one parent keep their table order.
    std::vector<qsizetype> next(parent.childStart.begin(), parent.childStart.end() - 1);
    for (qsizetype r = 0; r < ct.rowCount(); ++r)
        parent.childRows[static_cast<size_t>(next[static_cast<size_t>(parentOf(r))]++)] = r;
}

// A control value as the file writes it: the count of rows, or the sum of the values written.
AmountSum controlValue(const DocumentControlSpec& c, const SectionPlan& p)
{
    if (c.kind == ControlSum::RowCount)
        return p.table->rowCount();
    // The control names its column by the field's name in the specification, not by its XML
    // element. A column missing from the plan or the table sums to 0.
    const auto col = std::find_if(p.columns.begin(), p.columns.end(),
                                  [&](const Column& x) { return std::strcmp(x.spec->name, c.field) == 0; });
    if (col == p.columns.end() || col->col < 0)
        return 0;
    if (col->branch < 0)
        return p.table->amountTotal(col->col);
    // In a branch column a row may hold an amount that is not written because another branch was
    // chosen. Adding up the whole column would count it, so the rows are taken one by one.
    AmountSum sum = 0;
    for (qsizetype r = 0; r < p.table->rowCount(); ++r)
        if (!p.table->isNull(r, col->col) && p.chosenBranch(r) == col->branch)
            sum += p.table->amount(r, col->col).cents();
    return sum;
}

} // namespace

// Prepares the document and leaves the rows to out.fill, which the caller runs later, once for
// each marker. Nothing returned means the work goes on; a status means it stopped after a message,
// and faults in the data are thrown. The workspace's tables must stay as they are until the last
// fill, because the plans point into them.
std::optional<GenerateStatus> layOutNested(Workspace& ws, Prompter& prompter, Progress& progress, pugi::xml_node root,
                                           const GenerateOptions& options, std::optional<FinishProgress>& finish,
                                           StreamedRows& out)
{
    const DocumentSpec& spec = ws.document();
    // Shared because out.fill uses the plans after this function has returned. Pointers to its
    // elements are taken below once all the sections are in, so nothing may be added after that.
    auto plans = std::make_shared<std::vector<SectionPlan>>();
    plans->reserve(spec.sections.size());
    std::vector<const SectionPlan*> streamed;
    qint64 rows = 0;
    // Checked before anything else, because the currency lists, required fields and dictionaries
    // used further on all come from the schema.
    if (!schemaFacts(spec).loaded)
        fail(QStringLiteral("Brak wbudowanego schematu %1").arg(q(spec.name)));
    if (!fillPdHeader(ws, prompter, root, options))
        return GenerateStatus::MissingElement;

    // Each section's plan; a nested one hangs on its parent's.
    for (const SectionSpec& s : spec.sections) {
        const int variant = *s.rowVariant ? variantOf(ws, s.rowVariant) : 0;
        // A top section's rows are at depth 1, a nested section's at 2, and a wrapper element adds
        // one more.
        const int depth = (*s.parentSection ? 2 : 1) + (*s.wrapperElement ? 1 : 0);
        plans->push_back(planSection(s, ws.ledger(s.mapping), variant, depth));
        checkRows(plans->back());
        rows += plans->back().table->rowCount();
    }
    // A separate pass, so that a nested section may stand before its parent in the specification.
    // The parent is found by its row element, and a plan has room for one nested section.
    for (SectionPlan& child : *plans) {
        if (!*child.spec->parentSection)
            continue;
        for (SectionPlan& parent : *plans)
            if (std::strcmp(parent.spec->rowElement, child.spec->parentSection) == 0) {
                // Both columns must be known before groupChildren, which fails when either is -1.
                child.joinCol = fieldForElement(*child.table, child.spec->joinField);
                parent.keyCol = fieldForElement(*parent.table, child.spec->parentKey);
                groupChildren(parent, child);
                parent.child = &child;
            }
    }

    // The top sections give way to markers where their rows are streamed.
    for (const SectionPlan& p : *plans) {
        // Nested rows get no marker, as they are written inside the rows of their parent.
        if (*p.spec->parentSection)
            continue;
        const char* top = *p.spec->wrapperElement ? p.spec->wrapperElement : p.spec->rowElement;
        pugi::xml_node node = findChildNode(root, top);
        if (!node) {
            prompter.message(QStringLiteral("Nie odnaleziono <%1>").arg(q(top)));
            return GenerateStatus::MissingElement;
        }
        // With no rows and no wrapper nothing of the section remains in the file. With a wrapper
        // the marker stays, and the fill writes the wrapper's two tags with nothing between.
        if (p.table->rowCount() == 0 && !*p.spec->wrapperElement) {
            root.remove_child(node);
            continue;
        }
        const std::string name = "tabulo-rows-" + std::to_string(out.markers.size());
        // The comment takes the node's place before the node is removed, which keeps the order of
        // elements the template has.
        root.insert_child_before(pugi::node_comment, node).set_value(name.c_str());
        root.remove_child(node);
        // This text must match the printed document to the byte, indent and line end included,
        // because streamFile searches for it and throws when it is absent. It searches onward from
        // the marker before, so the sections must be listed in the order their elements have in
        // the document.
        out.markers.push_back(std::string(kIndent) + "<!--" + name + "-->\n");
        // Grows together with out.markers, so index i means the same section in both; sections
        // skipped above are in neither.
        streamed.push_back(&p);
    }

    // The document's controls.
    if (*spec.controlElement) {
        const pugi::xml_node ctrl = findChildNode(root, spec.controlElement);
        if (!ctrl) {
            prompter.message(QStringLiteral("Nie odnaleziono <%1>").arg(q(spec.controlElement)));
            return GenerateStatus::MissingElement;
        }
        for (const DocumentControlSpec& c : spec.controls) {
            const auto p = std::find_if(plans->begin(), plans->end(),
                                        [&](const SectionPlan& x) { return x.spec->mapping == c.section; });
            if (p == plans->end())
                continue;
            const AmountSum value = controlValue(c, *p);
            if (c.kind == ControlSum::RowCount) {
                setTextAt(ctrl, c.element, std::to_string(p->table->rowCount()), false, &prompter);
            } else {
                // The sum can be too large even though checkRows found that each amount fits, so
                // it is tested again before it is written.
                if (!fitsAmount(value))
                    fail(QStringLiteral("Suma kontrolna <%1> nie mieści się w pliku JPK ").arg(q(c.element)) +
                         amountFault(value));
                setAmountAt(ctrl, c.element, value);
            }
        }
    }
    progress.start(rows);
    finish.emplace(FinishProgress{progress});

    auto rw = std::make_shared<RowPrinter>(progress);
    // plans is not used in the body but has to be captured: streamed holds bare pointers into it,
    // and this copy keeps them valid. The one RowPrinter serves all the sections.
    out.fill = [plans, streamed, rw](size_t i, std::string& buf, const std::function<void()>& flush) {
        const SectionPlan& p = *streamed[i];
        // flush belongs to the caller and its address is good for this call, so it is set again on
        // each one.
        rw->setFlush(&flush);
        const bool wrapped = *p.spec->wrapperElement;
        if (wrapped)
            buf += std::string(kIndent) + "<" + p.spec->wrapperElement + ">\n";
        for (qsizetype r = 0; r < p.table->rowCount(); ++r)
            rw->write(p, r, buf);
        if (wrapped)
            buf += std::string(kIndent) + "</" + p.spec->wrapperElement + ">\n";
    };
    return std::nullopt;
}

} // namespace tabulo::jpk::internal
