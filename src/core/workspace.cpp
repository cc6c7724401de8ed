/*
 * Keeps the main window's state in four hashes keyed by control name: texts, check marks, item
 * indices and dates. The constructor enters the controls that the document, the settings and the
 * blocks define, and controlKind later recognises a name by the hash that holds it. The typed
 * calls for settings, blocks and header elements turn their argument into a control name and end
 * in the setControl functions, so the radio button and item range rules hold on those routes too.
 * The ledger tables run parallel to the document's sections. The functions at the end put the
 * value problems recorded by those tables into words.
 */
#include "workspace.h"

#include <stdexcept>
#include <utility>

namespace tabulo {

namespace {

// The header block NAG is put in by hand because it has no section; the sections' mapping tables
// follow in document order.
std::vector<MappingTable> blocksOf(const DocumentSpec& doc)
{
    std::vector<MappingTable> out{MappingTable::NAG};
    for (const SectionSpec& s : doc.sections)
        out.push_back(s.mapping);
    return out;
}

// Radio buttons that exclude each other: each block's source and layout.
QList<QStringList> radioGroups(const DocumentSpec& doc)
{
    QList<QStringList> groups;
    for (const MappingTable block : blocksOf(doc))
        for (const BlockSetting first : {BlockSetting::CommonFile, BlockSetting::Rows}) {
            QStringList group;
            // A setting for which the block has no control gives an empty name and is left out, so
            // a group can be shorter than blockGroup's list, or empty.
            for (const BlockSetting s : blockGroup(first))
                if (QString name = blockControl(block, s); !name.isEmpty())
                    group.append(name);
            groups.append(group);
        }
    return groups;
}

} // namespace

// Keeps only a pointer to the document, which must therefore outlive the workspace. Initial values
// go straight into the hashes, past the setControl functions, so neither the radio button nor the
// item range rule is applied to them.
Workspace::Workspace(const DocumentSpec& document)
    : m_document(&document),
      m_grids{StringGrid(1, 3, 1), StringGrid(1, 6, 3), StringGrid(1, 6, 3), StringGrid(1, 6, 3), StringGrid(41, 2, 1),
              StringGrid(1, 6, 3)}
{
    int headerRows = 0;
    for (const HeaderFieldSpec& h : document.header) {
        // Counted before the box test: a field without a box still takes its row in the NAG
        // mapping table.
        headerRows += h.mappingRow > 0;
        if (!h.box)
            continue;
        switch (h.kind) {
        case ControlKind::Check:
            m_checks.insert(headerBox(h), false);
            break;
        case ControlKind::Date:
            // An entry without a date still registers the name; without it controlKind would not
            // know the control.
            m_dates.insert(headerBox(h), std::nullopt);
            break;
        default:
            m_texts.insert(headerBox(h), QString::fromUtf8(h.initial));
            break;
        }
    }
    // One row more for the title row 0: 12 mapped fields give 13 rows.
    mappingTable(MappingTable::NAG).setRowCount(headerRows + 1);
    m_ledgers.reserve(document.sections.size());
    for (const SectionSpec& s : document.sections) {
        // ledger() finds a table by its section's index, so exactly one table is added per
        // section, in the same order.
        m_ledgers.emplace_back(ledgerName(s.mapping), s.fieldDefs(),
                               document.textUtf8 ? CellText::Utf8 : CellText::Windows1250);
        mappingTable(s.mapping).setRowCount(static_cast<int>(s.fields.size()) + 1);
    }

    for (const Setting setting : allSettings()) {
        const SettingKey& key = settingKey(setting);
        const QString name = QString::fromLatin1(key.control);
        switch (key.kind) {
        case ControlKind::Check:
        case ControlKind::Radio:
            // Any non-empty initial text means checked, so even "0" would check the box.
            m_checks.insert(name, *key.initial != 0);
            break;
        case ControlKind::Combo:
            // toInt gives 0 for text that is no number, which selects the first item rather than
            // none.
            m_indices.insert(name, QByteArray(key.initial).toInt());
            break;
        default:
            m_texts.insert(name, QString::fromLatin1(key.initial));
            break;
        }
    }
    for (const MappingTable block : blocksOf(document))
        for (const BlockSetting setting : allBlockSettings()) {
            const QString name = blockControl(block, setting);
            if (name.isEmpty())
                continue;
            const QString initial = blockInitial(document, block, setting);
            if (blockSettingKind(setting) == ControlKind::Text)
                m_texts.insert(name, initial);
            else
                m_checks.insert(name, !initial.isEmpty());
        }
}

// Check boxes and radio buttons share one hash; only membership in a block's radio group tells
// them apart.
std::optional<ControlKind> Workspace::controlKind(const QString& name) const
{
    if (m_dates.contains(name))
        return ControlKind::Date;
    if (m_texts.contains(name))
        return ControlKind::Text;
    if (m_indices.contains(name))
        return ControlKind::Combo;
    if (m_checks.contains(name))
        return isRadio(name) ? ControlKind::Radio : ControlKind::Check;
    return std::nullopt;
}

bool Workspace::isRadio(const QString& name) const
{
    for (const auto& group : radioGroups(*m_document))
        if (group.contains(name))
            return true;
    return false;
}

// Inserting also registers: a name that no hash held before would count as a text control from
// then on.
void Workspace::setControlText(const QString& name, const QString& value) { m_texts.insert(name, value); }

void Workspace::setControlChecked(const QString& name, bool value)
{
    // Unchecking touches no other button, so a group may end up with none selected.
    if (value) {
        for (const auto& group : radioGroups(*m_document))
            if (group.contains(name))
                for (const auto& other : group)
                    m_checks.insert(other, false);
    }
    // Must come after the loop, which clears the whole group including the button being selected.
    m_checks.insert(name, value);
}

void Workspace::setControlIndex(const QString& name, int index)
{
    const int count = controlItemCount(name);
    // With 4 items, 3 is kept while 4 and -2 become -1. A name that is no drop-down setting has 0
    // items, so it gets -1 for any index.
    m_indices.insert(name, index >= 0 && index < count ? index : -1);
}

void Workspace::setControlDate(const QString& name, std::optional<QDate> value) { m_dates.insert(name, value); }

ImportEncoding Workspace::encoding() const
{
    switch (choice(Setting::Encoding)) {
    case 0:
        return ImportEncoding::Windows1250;
    case 1:
        return ImportEncoding::Utf8;
    case 2:
        return ImportEncoding::Dos852;
    // Also taken when no item is selected (-1).
    default:
        return ImportEncoding::ByMark;
    }
}

QString Workspace::blockText(MappingTable block, BlockSetting s) const { return controlText(blockControl(block, s)); }

void Workspace::setBlockText(MappingTable block, BlockSetting s, const QString& value)
{
    // The guard keeps an empty name out of the hashes; otherwise all settings without a control
    // would share one value there.
    if (const QString name = blockControl(block, s); !name.isEmpty())
        setControlText(name, value);
}

bool Workspace::blockChecked(MappingTable block, BlockSetting s) const
{
    return controlChecked(blockControl(block, s));
}

void Workspace::setBlockChecked(MappingTable block, BlockSetting s, bool value)
{
    if (const QString name = blockControl(block, s); !name.isEmpty())
        setControlChecked(name, value);
}

// An unknown element throws, so a mistyped name cannot pass for an empty field. A known element
// without a box is different: the setters below drop its value silently.
const HeaderFieldSpec& Workspace::headerField(QStringView element) const
{
    const HeaderFieldSpec* h = m_document->headerByElement(element);
    if (!h)
        throw std::out_of_range("no such header element: " + element.toString().toStdString());
    return *h;
}

QString Workspace::header(QStringView element) const { return header(headerField(element)); }

void Workspace::setHeader(const HeaderFieldSpec& h, const QString& value)
{
    if (h.box)
        setControlText(headerBox(h), value);
}

void Workspace::setHeader(QStringView element, const QString& value) { setHeader(headerField(element), value); }

std::optional<QDate> Workspace::headerDate(QStringView element) const { return headerDate(headerField(element)); }

void Workspace::setHeaderDate(const HeaderFieldSpec& h, std::optional<QDate> value)
{
    if (h.box)
        setControlDate(headerBox(h), value);
}

void Workspace::setHeaderDate(QStringView element, std::optional<QDate> value)
{
    setHeaderDate(headerField(element), value);
}

bool Workspace::headerChecked(QStringView element) const { return headerChecked(headerField(element)); }

void Workspace::setHeaderChecked(const HeaderFieldSpec& h, bool value)
{
    if (h.box)
        setControlChecked(headerBox(h), value);
}

void Workspace::setHeaderChecked(QStringView element, bool value) { setHeaderChecked(headerField(element), value); }

LedgerTable& Workspace::ledger(MappingTable t)
{
    // Shares the const overload's search; casting the const away is allowed because this overload
    // runs on a non-const workspace.
    return const_cast<LedgerTable&>(std::as_const(*this).ledger(t));
}

const LedgerTable& Workspace::ledger(MappingTable t) const
{
    // Relies on m_ledgers keeping the sections' order and number, so callers of the non-const
    // ledgers() may change the tables but not reorder or remove them.
    for (size_t i = 0; i < m_ledgers.size(); ++i)
        if (m_document->sections[i].mapping == t)
            return m_ledgers[i];
    throw std::out_of_range("no ledger table for this mapping table");
}

int Workspace::controlItemCount(const QString& name) const
{
    for (const Setting setting : allSettings())
        if (settingKey(setting).kind == ControlKind::Combo && name == QLatin1StringView(settingKey(setting).control))
            return settingKey(setting).items;
    return 0;
}

QString Workspace::statusText() const
{
    return cnf.isEmpty() ? QString() : QStringLiteral("Zadana konfiguracja [%1] | ").arg(cnf);
}

QString describeValueProblem(const LedgerTable& table, const ValueProblem& p)
{
    // A column outside the table leaves the field name empty instead of being looked up.
    const QString field = p.col >= 0 && p.col < table.fieldCount() ? table.field(p.col).name : QString();
    QString where = QStringLiteral("pole %1, wiersz %2").arg(field).arg(p.row + 1);
    // Rows count from 0 and are shown from 1, whereas the file line is shown as stored; a line of
    // 0 or less means no place in the file is given.
    if (!p.file.isEmpty() && p.line > 0)
        where += QStringLiteral(" (plik %1, wiersz %2)").arg(p.file).arg(p.line);
    else if (p.line > 0)
        where += QStringLiteral(" (wiersz pliku %1)").arg(p.line);
    constexpr qsizetype kMax = 200; // a message cannot show a megabyte
    // 200 characters stay whole; 201 are cut to 200 plus the ellipsis.
    const QString text = p.text.size() <= kMax ? p.text : p.text.left(kMax) + u'\u2026';
    if (p.kind == ValueProblem::Kind::Rounded) {
        // The row is tested before isNull so that a row no longer in the table is not read; such a
        // row, or an empty cell, is reported as 0.00.
        const bool stored = p.row >= 0 && p.row < table.rowCount() && !table.isNull(p.row, p.col);
        // Passing the texts in one arg call matters: a "%1" inside the file's value stays as it is
        // and is not filled by a later argument.
        return QStringLiteral("%1: kwota \"%2\" ma więcej niż 2 miejsca po przecinku - zaokrąglono do %3")
            .arg(where, text, stored ? QString::fromLatin1(amountText(table.amount(p.row, p.col))) : QStringLiteral("0.00"));
    }
    // For this kind the problem's text is the name of the element the row belongs in, not a value
    // that failed to read.
    if (p.kind == ValueProblem::Kind::Outside)
        return QStringLiteral("wiersz %1: stoi w pliku poza wierszem <%2>, do którego należy - wczytany bez pola %3")
            .arg(p.row + 1)
            .arg(text, field);
    return QStringLiteral("%1: \"%2\" nie jest poprawną wartością pola - pole pozostało puste").arg(where, text);
}

ValueProblemList valueProblems(const Workspace& ws, qsizetype max)
{
    ValueProblemList out;
    const auto& sections = ws.document().sections;
    for (size_t i = 0; i < sections.size() && i < ws.ledgers().size(); ++i) {
        const LedgerTable& t = ws.ledgers()[i];
        out.total += t.valueProblemCount();
        for (const ValueProblem& p : t.valueProblems()) {
            // Ends only this table's lines; the outer loop goes on so that total covers the later
            // tables. With max 10 and tables listing 8 and 5 problems, 8 and then 2 are described.
            if (out.lines.size() >= max)
                break;
            out.lines << QString::fromUtf8(sections[i].messageName) + QStringLiteral(", ") + describeValueProblem(t, p);
        }
    }
    return out;
}

} // namespace tabulo
