#include "rowfilling.h"

#include "core/codepage.h"
#include "core/error.h"
#include "core/prompter.h"

#include <QDate>
#include <algorithm>
#include <exception>

namespace tabulo {

namespace {

// "#pozycji": empty or not an integer counts as 0 (leading blanks and a sign are accepted).
int positionOf(const QString& cell)
{
    int v = 0;
    const sep::View<char16_t> text = sep::u16(cell);
    return sep::datePart(text, 1, text.size(), v) ? v : 0;
}

// A line or an expression quoted in a message is cut: a message box cannot show a megabyte.
QString quoted(const QString& text)
{
    constexpr qsizetype kMax = 200;
    return text.size() <= kMax ? text : text.left(kMax) + u'\u2026';
}

// A field the import reads as 0 because its text is no number.
void noteNoNumber(RowPreview& p, const QString& text, const QString& what)
{
    p.refused = true;
    p.error = QStringLiteral("\"%1\" nie jest %2 - pole otrzyma 0").arg(quoted(text), what);
}

// An amount the import cannot take as it stands: left empty, or rounded.
void noteAmountProblem(RowPreview& p, const QString& text, ValueProblem::Kind kind)
{
    p.refused = true;
    p.error = kind == ValueProblem::Kind::Rounded
                  ? QStringLiteral("Kwota \"%1\" ma więcej niż 2 miejsca po przecinku - zostanie zaokrąglona").arg(quoted(text))
                  : QStringLiteral("\"%1\" nie jest kwotą - pole pozostanie puste").arg(quoted(text));
}

// A cell as the preview shows it: plain and the same in every locale.
QString cellText(const LedgerTable& table, qsizetype row, int col)
{
    switch (table.field(col).type) {
    case FieldType::String:
        return table.string(row, col);
    case FieldType::Integer:
        return QString::number(table.integer(row, col));
    case FieldType::Float:
        return QString::fromLatin1(amountText(table.amount(row, col)));
    case FieldType::Date:
        return qdateFromDateValue(table.date(row, col)).toString(Qt::ISODate);
    }
    return {};
}

QString errorText(const std::exception& e)
{
    if (const auto* t = dynamic_cast<const TabuloError*>(&e))
        return t->message();
    return QString::fromLocal8Bit(e.what());
}

QString upperAsciiLetters(QString s)
{
    for (QChar& c : s)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 32);
    return s;
}

} // namespace

QString sectionName(MappingTable t, const DocumentSpec& doc)
{
    return QString::fromUtf8(doc.mappingTable(t).sectionName);
}

// What the expressions see of the line being filled.
template <class Ch>
struct SectionFiller<Ch>::Source
{
    SectionFiller& f;

    QString fieldString(int n) const
    {
        if (n == -1)
            return trimControl(f.m_defValue);
        bool isDefault = false;
        const auto v = f.m_line.text(n, true, isDefault);
        return sep::toQString(v);
    }
    bool fieldEquals(int n, const MatchText& m) const
    {
        if (n == -1)
            return trimControl(f.m_defValue) == m.text();
        bool isDefault = false;
        return m.equals(f.m_line.text(n, true, isDefault));
    }
    void setDefValue(const QString& v) const { f.m_defValue = v; }
};

template <class Ch>
SectionFiller<Ch>::SectionFiller(const Workspace& ws, Prompter& prompter, MappingTable mapping, LedgerTable& table,
                                 QString section)
    : m_prompter(prompter), m_table(table), m_section(std::move(section)),
      m_separator(static_cast<Ch>(SeparatorChar(ws).unicode())),
      m_decimal(static_cast<Ch>(DecimalChar(ws).unicode())),
      m_floatZeroExNull(ws.checked(Setting::ZeroAmountIsEmpty)), m_utf8(table.cellText() == CellText::Utf8)
{
    sep::datePositions(DateFormatType(ws), m_datePos);
    const StringGrid& grid = ws.mappingTable(mapping);
    const StringGrid& subst = ws.mappingTable(MappingTable::DEF);
    for (int r = 1; r < grid.rowCount(); ++r) {
        Row row;
        row.gridRow = r;
        row.name = grid.cell(0, r);
        if (row.name.isEmpty())
            continue; // an inert row
        row.field = table.fieldIndex(row.name);
        if (row.field >= 0) {
            row.type = table.field(row.field).type;
            row.size = table.field(row.field).size;
        }
        row.position = positionOf(grid.cell(3, r));
        row.defaultText = grid.cell(4, r);
        row.conditionText = grid.cell(5, r);
        row.condition = ConditionExpr(row.conditionText);
        row.defaultValue = DefaultExpr(row.defaultText, subst);
        m_rows.push_back(std::move(row));
    }

    // A one-sided line's sides, when each side's amount is mapped (an export with a Wn and a Ma
    // column): a line then keeps the side that has an amount.
    const SectionSpec* spec = ws.document().section(mapping);
    if (!spec)
        return;
    std::vector<QString> branches;
    for (const FieldSpec& f : spec->fields) {
        const QString branch = QString::fromLatin1(f.branch);
        if (branch.isEmpty())
            continue;
        const int column = table.fieldIndex(QString::fromLatin1(f.name));
        if (column < 0)
            return;
        const auto it = std::find(branches.cbegin(), branches.cend(), branch);
        if (it == branches.cend()) {
            branches.push_back(branch);
            m_sides.push_back({column});
        } else {
            m_sides[static_cast<size_t>(it - branches.cbegin())].push_back(column);
        }
    }
    const auto mapped = [&](int column) {
        return std::any_of(m_rows.cbegin(), m_rows.cend(), [&](const Row& r) {
            return r.field == column && (r.position != 0 || !r.defaultText.trimmed().isEmpty());
        });
    };
    if (m_sides.size() != 2 || !mapped(m_sides[0].front()) || !mapped(m_sides[1].front()))
        m_sides.clear();
}

template <class Ch>
void SectionFiller<Ch>::warnLength(const Row& row, qsizetype length)
{
    const QString text =
        QStringLiteral("Do pola %1[%2] wczytywana wartość ma długość %3 !").arg(row.name).arg(row.size).arg(length);
    if (m_note)
        m_note->error = text; // a warning: the value is kept, cut to the field's size
    else
        m_prompter.message(text);
}

// A value read from DefValue (position -1): always text, whatever the line's code page.
template <class Ch>
void SectionFiller<Ch>::storeDefValue(const Row& row, qsizetype tableRow)
{
    const QString text = trimControl(m_defValue);
    store(row, tableRow, sep::u16(text));
}

// v is the field's trimmed text, read once for the emptiness test and the value; a line's bytes
// or, for DefValue, UTF-16 text.
template <class Ch>
template <class V>
void SectionFiller<Ch>::store(const Row& row, qsizetype tableRow, std::basic_string_view<V> v)
{
    switch (row.type) {
    case FieldType::String:
        if (v.empty())
            return;
        if constexpr (std::is_same_v<V, char>) {
            // A line's Windows-1250 bytes are its characters, whatever the table keeps.
            if (static_cast<qsizetype>(v.size()) > row.size)
                warnLength(row, static_cast<qsizetype>(v.size()));
            m_table.setStringCp1250(tableRow, row.field, v);
        } else {
            const QStringView text(v.data(), static_cast<qsizetype>(v.size()));
            // A UTF-8 table counts a character beyond U+FFFF once; no fewer characters than units.
            if (text.size() > row.size) {
                const qsizetype length = m_utf8 ? utf8::characters(text) : text.size();
                if (length > row.size)
                    warnLength(row, length);
            }
            m_table.setString(tableRow, row.field, text);
        }
        return;
    case FieldType::Integer: {
        std::int32_t i = 0;
        if (!sep::toInt32(v, i)) {
            i = 0;
            if (m_note && !v.empty())
                noteNoNumber(*m_note, sep::toQString(v), QStringLiteral("liczbą całkowitą"));
        }
        m_table.setInteger(tableRow, row.field, i);
        return;
    }
    case FieldType::Float: {
        if (v.empty())
            return;
        Amount a;
        const sep::AmountReading how = sep::readAmount(v, static_cast<V>(m_decimal), a, m_scratch);
        if (how != sep::AmountReading::Clean) [[unlikely]] {
            // Said, never turned into 0: an amount that is none stays empty, one with more
            // decimal places than the file holds is rounded.
            const auto kind = how == sep::AmountReading::Rounded ? ValueProblem::Kind::Rounded
                                                                 : ValueProblem::Kind::Unreadable;
            if (m_note)
                noteAmountProblem(*m_note, sep::toQString(v), kind);
            else
                noteAmount(row, kind, v);
            if (kind == ValueProblem::Kind::Unreadable)
                return;
        }
        if (!(m_floatZeroExNull && a.isZero()))
            m_table.setAmount(tableRow, row.field, a);
        return;
    }
    case FieldType::Date:
        // An empty field never gets here (its default is read instead); "ú" is the zero date.
        if (v.empty() || sep::isDateMarker(v))
            return;
        m_table.setDate(tableRow, row.field, sep::toDate(v, m_datePos));
        return;
    }
}

template <class Ch>
typename SectionFiller<Ch>::RowStep SectionFiller<Ch>::fillRow(const Row& row, const Source& src, qsizetype tableRow)
{
    bool przerwij = false;
    bool pomin = false;
    int position = row.position;
    if (!row.condition.evaluate(src, row.defaultValue, position, przerwij, pomin))
        throw TabuloError(QStringLiteral("Błędna składnia warunku IF:\r[") + quoted(row.conditionText) + u']');
    if (przerwij)
        return RowStep::Stop;
    if (pomin)
        return RowStep::Next;
    sep::View<Ch> value;
    if (position != 0) {
        bool empty = true;
        if (position == -1) {
            empty = trimControl(m_defValue).isEmpty();
        } else {
            bool isDefault = false;
            value = m_line.text(position, true, isDefault);
            empty = value.empty();
        }
        if (empty)
            position = 0;
    }
    if (position == 0) {
        if (!row.defaultValue.evaluate(src, pomin))
            throw TabuloError(QStringLiteral("Błędna składnia warunku DEF:\r[") + quoted(row.defaultText) + u']');
        position = -1;
        if (pomin)
            return RowStep::Next;
    }
    if (row.field < 0)
        throw TabuloError(QStringLiteral("Brak szukanego pola [%1] ???").arg(row.name));
    if (position == -1)
        storeDefValue(row, tableRow);
    else
        store(row, tableRow, value);
    return RowStep::Next;
}

// Kept aside until the row is posted: a cancelled row brings none of its amounts into the books.
template <class Ch>
template <class V>
void SectionFiller<Ch>::noteAmount(const Row& row, ValueProblem::Kind kind, std::basic_string_view<V> text)
{
    m_lineAmounts.push_back(ValueProblem{kind, row.field, -1, sep::toQString(text), {}, 0});
}

template <class Ch>
void SectionFiller<Ch>::keepAmountNotes(qsizetype tableRow, qsizetype lineNumber)
{
    for (ValueProblem& p : m_lineAmounts) {
        p.row = tableRow;
        p.file = m_file;
        p.line = lineNumber;
        if (static_cast<qsizetype>(m_problems.size()) < kSaidProblems)
            m_problems.push_back(p);
        ++m_problemCount;
        m_table.noteValueProblem(std::move(p));
    }
    m_lineAmounts.clear();
}

template <class Ch>
bool SectionFiller<Ch>::fill(std::basic_string_view<Ch> line, qsizetype lineNumber)
{
    if (line.empty())
        return false;
    m_line.set(line, m_separator);
    m_defValue.clear();
    const Source src{*this};
    const qsizetype tableRow = m_table.append();
    bool przerwij = false;
    try {
        for (const Row& row : m_rows) {
            if (fillRow(row, src, tableRow) == RowStep::Stop) {
                przerwij = true;
                break;
            }
        }
        if (!przerwij && !m_sides.empty())
            keepOneSide(tableRow);
    } catch (const std::exception& e) {
        m_table.cancel();
        m_lineAmounts.clear();
        m_prompter.message(QStringLiteral("Błąd podziału wiersza ") + m_section + QStringLiteral(":\r")
                           + quoted(sep::toQString(line)) + QStringLiteral("\rKomunikat:") + errorText(e));
        return false;
    }
    if (przerwij) {
        m_table.cancel();
        m_lineAmounts.clear();
        return false;
    }
    m_table.post();
    if (!m_lineAmounts.empty()) [[unlikely]]
        keepAmountNotes(tableRow, lineNumber);
    return true;
}

template <class Ch>
void SectionFiller<Ch>::keepOneSide(qsizetype tableRow)
{
    const auto hasAmount = [&](const std::vector<int>& side) {
        const int amount = side.front();
        return !m_table.isNull(tableRow, amount) && !m_table.amount(tableRow, amount).isZero();
    };
    const bool first = hasAmount(m_sides[0]);
    const bool second = hasAmount(m_sides[1]);
    if (first && second) {
        const auto name = [&](const std::vector<int>& side) { return m_table.field(side.front()).name; };
        throw TabuloError(QStringLiteral("Linia zapisu ma kwotę po obu stronach (%1 i %2) - zapis na koncie jest "
                                         "jednostronny: podziel ją na dwie linie")
                              .arg(name(m_sides[0]), name(m_sides[1])));
    }
    // The side without an amount goes; a line with none is a first-side line of 0.00. An amount
    // that could not be read stays said, and never becomes that 0.00.
    const std::vector<int>& dropped = first || !second ? m_sides[1] : m_sides[0];
    for (const int column : dropped)
        m_table.setNull(tableRow, column);
    const auto unreadable = [&](int column) {
        return std::any_of(m_lineAmounts.cbegin(), m_lineAmounts.cend(), [&](const ValueProblem& note) {
            return note.col == column && note.kind == ValueProblem::Kind::Unreadable;
        });
    };
    std::erase_if(m_lineAmounts, [&](const ValueProblem& note) {
        return note.kind != ValueProblem::Kind::Unreadable &&
               std::find(dropped.cbegin(), dropped.cend(), note.col) != dropped.cend();
    });
    if (!first && !second && !unreadable(m_sides[0].front()))
        m_table.setAmount(tableRow, m_sides[0].front(), Amount());
}

template <class Ch>
std::vector<RowPreview> SectionFiller<Ch>::preview(std::basic_string_view<Ch> line)
{
    std::vector<RowPreview> out;
    m_line.set(line, m_separator);
    m_defValue.clear();
    const Source src{*this};
    const qsizetype tableRow = m_table.append();
    bool stopped = false;
    for (const Row& row : m_rows) {
        RowPreview p;
        p.gridRow = row.gridRow;
        p.field = row.name;
        p.position = row.position;
        if (stopped) {
            out.push_back(std::move(p));
            continue;
        }
        // Unlike the import, a row's error does not end the line: every row gets its own say.
        m_note = &p;
        try {
            if (fillRow(row, src, tableRow) == RowStep::Stop) {
                stopped = true;
                p.refused = true;
                p.error = QStringLiteral("Warunek IF przerywa wiersz - wiersz nie zostanie wczytany");
            }
        } catch (const std::exception& e) {
            p.refused = true;
            p.error = errorText(e);
        }
        m_note = nullptr;
        if (row.field >= 0 && !m_table.isNull(tableRow, row.field)) {
            p.hasValue = true;
            p.value = cellText(m_table, tableRow, row.field);
        }
        out.push_back(std::move(p));
    }
    m_table.cancel();
    return out;
}

template class SectionFiller<char>;
template class SectionFiller<char16_t>;

bool WypelnijWiersz(Workspace& ws, Prompter& prompter, const QString& line, MappingTable mapping, LedgerTable& table,
                    const QString& section)
{
    SectionFiller<char16_t> filler(ws, prompter, mapping, table, section);
    return filler.fill(sep::u16(line));
}

namespace {

// What one row of the header mapping table puts into its box.
struct HeaderValue
{
    const HeaderFieldSpec* field = nullptr; // none: the row names no box and is skipped
    ControlKind kind = ControlKind::Text;
    bool set = false;
    QString text;
    std::optional<QDate> date;
    bool checked = false;
};

// The header row's value; throws TabuloError for a date that is no date.
HeaderValue headerValue(const Workspace& ws, const tcsvParser& parser, const QString& name, int position,
                        const QString& defaultText)
{
    HeaderValue v;
    if (name.isEmpty())
        return v;
    // The header and entity boxes the description names, found by name with letter case ignored.
    const HeaderFieldSpec* field = ws.document().headerByElement(name, Qt::CaseInsensitive);
    if (!field || !field->box)
        return v;
    v.field = field;
    // The rule follows the box: a date box (DataOd, DataDo) takes a date, the correction box
    // (CelZlozenia) a yes/no word, every other box text.
    v.kind = field->kind == ControlKind::Date || field->kind == ControlKind::Check ? field->kind : ControlKind::Text;
    switch (v.kind) {
    case ControlKind::Date: {
        if (position < 1)
            break; // dates have no default
        const DateValue d = parser.AsDate(position);
        v.set = true;
        v.date = d == sep::kZeroDate ? std::nullopt : std::optional<QDate>(qdateFromDateValue(d));
        break;
    }
    case ControlKind::Check: {
        const QString value = upperAsciiLetters(position < 1 ? defaultText : parser.AsString(position, defaultText));
        if (value.isEmpty())
            break;
        v.set = true;
        v.checked = value.contains(QLatin1String("KOR")) || value == u"2"
                    || ws.text(Setting::TrueWords).contains(value + u';');
        break;
    }
    default:
        v.set = true;
        v.text = position < 1 ? defaultText : parser.AsString(position, defaultText);
        // An amount box (K_1…K_8) reads its text as the tables read amounts, with the file's
        // decimal sign and grouping; a text that is no clean amount stays for the writer to name.
        if (field->type == FieldType::Float && !v.text.trimmed().isEmpty()) {
            Amount a;
            std::string scratch;
            if (sep::readAmount(sep::u16(v.text), parser.DecimalSeparator.unicode(), a, scratch) ==
                sep::AmountReading::Clean)
                v.text = QString::fromLatin1(amountText(a));
        }
        break;
    }
    return v;
}

std::vector<RowPreview> previewHeader(const Workspace& ws, const QString& line)
{
    std::vector<RowPreview> out;
    const tcsvParser parser(line, SeparatorChar(ws), DecimalChar(ws), DateFormatType(ws), true);
    const StringGrid& grid = ws.mappingTable(MappingTable::NAG);
    for (int r = 1; r < grid.rowCount(); ++r) {
        RowPreview p;
        p.gridRow = r;
        p.field = grid.cell(0, r);
        p.position = positionOf(grid.cell(1, r));
        if (p.field.isEmpty())
            continue;
        try {
            const HeaderValue v = headerValue(ws, parser, p.field, p.position, grid.cell(2, r));
            if (v.set) {
                p.hasValue = v.kind != ControlKind::Date || v.date.has_value();
                p.value = v.kind == ControlKind::Date    ? (v.date ? v.date->toString(Qt::ISODate) : QString())
                          : v.kind == ControlKind::Check ? (v.checked ? QStringLiteral("TAK") : QStringLiteral("NIE"))
                                                         : v.text;
            }
        } catch (const std::exception& e) {
            p.refused = true;
            p.error = errorText(e);
        }
        out.push_back(std::move(p));
    }
    return out;
}

} // namespace

std::vector<RowPreview> previewMappingRows(const Workspace& ws, MappingTable mapping, const QString& line)
{
    if (mapping == MappingTable::NAG)
        return previewHeader(ws, line);
    const SectionSpec* section = ws.document().section(mapping);
    if (!section)
        return {};
    const LedgerTable& table = ws.ledger(mapping);
    // The rows go to an empty table of the same fields; nothing is said (a preview notes it).
    LedgerTable scratch(table.name(), table.fields(), table.cellText());
    RecordingPrompter silent;
    SectionFiller<char16_t> filler(ws, silent, mapping, scratch, QString::fromUtf8(section->messageName));
    return filler.preview(sep::u16(line));
}

bool WypelnijNaglowek(Workspace& ws, Prompter& prompter, const QString& line)
{
    const tcsvParser parser(line, SeparatorChar(ws), DecimalChar(ws), DateFormatType(ws), true);
    const StringGrid& grid = ws.mappingTable(MappingTable::NAG);
    try {
        for (int r = 1; r < grid.rowCount(); ++r) {
            const HeaderValue v = headerValue(ws, parser, grid.cell(0, r), positionOf(grid.cell(1, r)), grid.cell(2, r));
            if (!v.set)
                continue;
            switch (v.kind) {
            case ControlKind::Date:
                ws.setHeaderDate(*v.field, v.date);
                break;
            case ControlKind::Check:
                ws.setHeaderChecked(*v.field, v.checked);
                break;
            default:
                ws.setHeader(*v.field, v.text);
                break;
            }
        }
    } catch (const std::exception& e) {
        prompter.message(QStringLiteral("Błąd podziału wiersza nagłówka:\r") + quoted(line) + QStringLiteral("\rKomunikat:")
                         + errorText(e));
        return false;
    }
    return true;
}

} // namespace tabulo
