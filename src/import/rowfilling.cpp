#include "rowfilling.h"

#include "core/error.h"
#include "core/prompter.h"

#include <QDate>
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

QString errorText(const std::exception& e)
{
    if (const auto* t = dynamic_cast<const TabuloError*>(&e))
        return t->message();
    return QString::fromLocal8Bit(e.what());
}

// The header and entity boxes the header import can reach (found by name, letter case ignored).
const QStringList& headerBoxes()
{
    static const QStringList boxes{
        "ed_CelZlozenia", "ed_DataWytworzeniaJPK", "ed_DataOd",   "ed_DataDo",   "ed_DomyslnyKodWaluty",
        "ed_KodUrzedu",   "ed_NIP",                "ed_REGON",    "ed_PelnaNazwa", "ed_KodKraju",
        "ed_Wojewodztwo", "ed_Powiat",             "ed_Gmina",    "ed_Ulica",    "ed_NrDomu",
        "ed_NrLokalu",    "ed_Miejscowosc",        "ed_KodPocztowy", "ed_Poczta"};
    return boxes;
}

QString findHeaderBox(const QString& name)
{
    for (const QString& box : headerBoxes())
        if (box.compare(name, Qt::CaseInsensitive) == 0)
            return box;
    return {};
}

QString upperAsciiLetters(QString s)
{
    for (QChar& c : s)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 32);
    return s;
}

} // namespace

QString sectionName(MappingTable t)
{
    switch (t) {
    case MappingTable::ZOiS:
        return QStringLiteral("ZOiS");
    case MappingTable::DZ:
        return QStringLiteral("Dziennik");
    case MappingTable::KZ:
        return QStringLiteral("Zapisy na koncie");
    default:
        return {};
    }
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
SectionFiller<Ch>::SectionFiller(Workspace& ws, Prompter& prompter, MappingTable mapping, LedgerTable& table,
                                 QString section)
    : m_prompter(prompter), m_table(table), m_section(std::move(section)),
      m_separator(static_cast<Ch>(SeparatorChar(ws).unicode())),
      m_decimal(static_cast<Ch>(DecimalChar(ws).unicode())),
      m_floatZeroExNull(ws.checked(QStringLiteral("chb_FloatZeroExNull")))
{
    sep::datePositions(DateFormatType(ws), m_datePos);
    const StringGrid& grid = ws.mappingTable(mapping);
    const StringGrid& subst = ws.mappingTable(MappingTable::DEF);
    for (int r = 1; r < grid.rowCount(); ++r) {
        Row row;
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
}

template <class Ch>
void SectionFiller<Ch>::warnLength(const Row& row, qsizetype length)
{
    m_prompter.message(QStringLiteral("Do pola %1[%2] wczytywana wartość ma długość %3 !")
                           .arg(row.name)
                           .arg(row.size)
                           .arg(length));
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
        if (static_cast<qsizetype>(v.size()) > row.size)
            warnLength(row, static_cast<qsizetype>(v.size()));
        if constexpr (std::is_same_v<V, char>)
            m_table.setStringBytes(tableRow, row.field, v);
        else
            m_table.setString(tableRow, row.field, QStringView(v.data(), static_cast<qsizetype>(v.size())));
        return;
    case FieldType::Integer: {
        std::int32_t i = 0;
        m_table.setInteger(tableRow, row.field, sep::toInt32(v, i) ? i : 0);
        return;
    }
    case FieldType::Float: {
        double d = 0;
        const sep::AmountReading how = sep::readAmount(v, static_cast<V>(m_decimal), d, m_scratch);
        if (how == sep::AmountReading::Unreadable)
            d = 0;
        if (how != sep::AmountReading::Clean) [[unlikely]]
            noteAmount(row, v);
        if (!(m_floatZeroExNull && d == 0))
            m_table.setFloat(tableRow, row.field, d);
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

// Kept aside until the row is posted: a cancelled row brings none of its amounts into the books.
template <class Ch>
template <class V>
void SectionFiller<Ch>::noteAmount(const Row& row, std::basic_string_view<V> text)
{
    m_lineAmounts.emplace_back(row.field, sep::toQString(text));
}

template <class Ch>
void SectionFiller<Ch>::keepAmountNotes(qsizetype tableRow, qsizetype lineNumber)
{
    for (const auto& [field, text] : m_lineAmounts) {
        const AmountNote note{1, text, m_file, lineNumber, tableRow};
        m_table.noteAmounts(field, note);
        m_oddAmounts.add(note);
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
    Source src{*this};
    const qsizetype tableRow = m_table.append();
    bool przerwij = false;
    try {
        for (const Row& row : m_rows) {
            przerwij = false;
            bool pomin = false;
            int position = row.position;
            if (!row.condition.evaluate(src, row.defaultValue, position, przerwij, pomin))
                throw TabuloError(QStringLiteral("Błędna składnia warunku IF:\r[") + quoted(row.conditionText) + u']');
            if (przerwij)
                break;
            if (pomin)
                continue;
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
                    continue;
            }
            if (row.field < 0)
                throw TabuloError(QStringLiteral("Brak szukanego pola [%1] ???").arg(row.name));
            if (position == -1)
                storeDefValue(row, tableRow);
            else
                store(row, tableRow, value);
        }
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

template class SectionFiller<char>;
template class SectionFiller<char16_t>;

bool WypelnijWiersz(Workspace& ws, Prompter& prompter, const QString& line, MappingTable mapping, LedgerTable& table,
                    const QString& section)
{
    SectionFiller<char16_t> filler(ws, prompter, mapping, table, section);
    return filler.fill(sep::u16(line));
}

bool WypelnijNaglowek(Workspace& ws, Prompter& prompter, const QString& line)
{
    tcsvParser parser(line, SeparatorChar(ws), DecimalChar(ws), DateFormatType(ws), true);
    const StringGrid& grid = ws.mappingTable(MappingTable::NAG);
    try {
        for (int r = 1; r < grid.rowCount(); ++r) {
            const QString name = grid.cell(0, r);
            const int position = positionOf(grid.cell(1, r));
            const QString defaultText = grid.cell(2, r);
            if (name.isEmpty())
                continue;
            const QString box = findHeaderBox(QStringLiteral("ed_") + name);
            if (box.isEmpty())
                continue;
            // The rule follows the box: a date box (DataOd, DataDo) takes a date, the correction
            // box (CelZlozenia) a yes/no word, every other box text.
            switch (ws.controlKind(box).value_or(ControlKind::Text)) {
            case ControlKind::Date: {
                if (position < 1)
                    break; // dates have no default
                const DateValue d = parser.AsDate(position);
                ws.setDate(box, d == sep::kZeroDate ? std::nullopt : std::optional<QDate>(qdateFromDateValue(d)));
                break;
            }
            case ControlKind::Check: {
                const QString value =
                    upperAsciiLetters(position < 1 ? defaultText : parser.AsString(position, defaultText));
                if (value.isEmpty())
                    break;
                ws.setChecked(box, value.contains(QLatin1String("KOR")) || value == u"2"
                                       || ws.text(QStringLiteral("edx_TRUE")).contains(value + u';'));
                break;
            }
            default:
                ws.setText(box, position < 1 ? defaultText : parser.AsString(position, defaultText));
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
