/*
 * Converts JPK_KR(1) books into the tables of a JPK_KR_PD workspace, from an XML file
 * (convertJpkFile) or from tables already loaded (convertWorkspace). Both roads turn each source
 * row into an array of Cells in the order of the section's fields and hand it to one PdFiller,
 * which writes the PD rows by the pair tables below. PdFiller::finish has to follow the last row,
 * because it joins posting lines to journal entries by number. Header values the two forms share
 * are copied separately, while those that belong to PD alone come from mapping defaults or from
 * the caller's values. The remaining functions derive a PD configuration from a JPK_KR(1) one and
 * report journal entries and posting lines that do not match.
 */
#include "pdconvert.h"

#include "xml/piecereader.h"
#include "xml/qzxml.h"
#include "reader.h"
#include "writer.h"

#include "core/codepage.h"
#include "core/error.h"
#include "core/prompter.h"
#include "core/settings.h"
#include "core/workspace.h"

#include <QStringList>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <span>
#include <string>
#include <unordered_map>

namespace tabulo::jpk {

using namespace tabulo::xml;

namespace {

// ---- the mapping of fields, JPK_KR(1) to JPK_KR_PD ----

struct Pair
{
    const char* from; // the JPK_KR(1) field
    const char* to;   // the PD field
};

// Read in both directions: PdFiller goes from left to right to move values, deriveConfiguration
// from right to left to find the mapping row a PD column takes over. Both names must exist in
// their specifications, or the PdFiller constructor throws.
constexpr Pair kZois[] = {
    {"KodKonta", "S_1"},     {"OpisKonta", "S_2"},           {"BilansOtwarciaWinien", "S_4"},
    {"BilansOtwarciaMa", "S_5"}, {"ObrotyWinien", "S_6"},    {"ObrotyMa", "S_7"},
    {"ObrotyWinienNarast", "S_8"}, {"ObrotyMaNarast", "S_9"}, {"SaldoWinien", "S_10"},
    {"SaldoMa", "S_11"},
};

// NrZapisuDziennika lands in D_1, the same name the posting tables give to NrZapisu. That shared
// column is what finish() and nestingFaults join on.
constexpr Pair kDziennik[] = {
    {"NrZapisuDziennika", "D_1"}, {"OpisDziennika", "D_2"},   {"NrDowoduKsiegowego", "D_4"},
    {"RodzajDowodu", "D_5"},      {"DataOperacji", "D_6"},    {"DataDowodu", "D_7"},
    {"DataKsiegowania", "D_8"},   {"KodOperatora", "D_9"},    {"OpisOperacji", "D_10"},
    {"DziennikKwotaOperacji", "D_11"},
};

// The two sides of a JPK_KR(1) posting, each a line of its own; the amount first, as it decides
// whether the side is written.
constexpr Pair kWinien[] = {
    {"KwotaWinien", "Z_4"},       {"NrZapisu", "D_1"},        {"KodKontaWinien", "Z_3"},
    {"KwotaWinienWaluta", "Z_5"}, {"KodWalutyWinien", "Z_6"}, {"OpisZapisuWinien", "Z_2"},
};
// Z_3, Z_2 and D_1 are filled from either side, while the amounts and currencies have columns of
// their own per side. A Ma line therefore leaves Z_4 to Z_6 unset.
constexpr Pair kMa[] = {
    {"KwotaMa", "Z_7"},       {"NrZapisu", "D_1"},    {"KodKontaMa", "Z_3"},
    {"KwotaMaWaluta", "Z_8"}, {"KodWalutyMa", "Z_9"}, {"OpisZapisuMa", "Z_2"},
};

// The line description taken from the entry when the side has none, and the fields that join.
constexpr const char* kLineText = "Z_2";
constexpr const char* kEntryText = "D_10";
constexpr const char* kEntryKey = "D_1";

// One JPK_KR(1) value on its way: a text in UTF-8 (from the file) or Windows-1250 (from the
// tables), an amount or a date; with what was said of it when it was rounded or not read.
struct Cell
{
    // Null writes nothing to the PD column, though a problem attached to such a cell is still
    // noted.
    enum Kind { Null, Utf8, Cp1250, Amount, Day } kind = Null;
    // A view without ownership: the XML node, scratch buffer or source table behind it must stay
    // unchanged until PdFiller::add returns.
    std::string_view text;
    tabulo::Amount amount;
    DateValue date = 0;
    // Borrowed as well; addRow copies the problem before changing its position.
    const ValueProblem* problem = nullptr;
};

// The index returned is also the position in the Cell array given to PdFiller::add. In
// convertWorkspace that array is filled by table column, so the ledger's columns must stand in the
// order of the section's fields.
int specIndex(const SectionSpec& s, const char* name)
{
    for (size_t i = 0; i < s.fields.size(); ++i)
        if (std::strcmp(s.fields[i].name, name) == 0)
            return static_cast<int>(i);
    // A misspelt pair stops the conversion here, before a row is written, rather than yielding an
    // index that would later be used on the cells.
    throw TabuloError(QStringLiteral("Brak pola %1 w sekcji %2").arg(QString::fromLatin1(name), q(s.rowElement)));
}

// The PD rows made of JPK_KR(1) rows, by the pairs above: the one mapping both roads share.
class PdFiller
{
public:
    // Resolves all names to indexes once, so that each row costs just array lookups. The tables
    // are held by reference, so the workspace must outlive the filler.
    explicit PdFiller(Workspace& pd)
        : m_zois(pd.ledger(MappingTable::ZOiS)), m_dziennik(pd.ledger(MappingTable::DZ)),
          m_zapisy(pd.ledger(MappingTable::KZ))
    {
        const DocumentSpec& kr1 = jpkKr1();
        const auto resolve = [&](MappingTable t, std::span<const Pair> pairs, LedgerTable& to) {
            std::vector<Link> links;
            // The order of the pairs is kept, and add() depends on it: front() of a posting side
            // must be its amount.
            for (const Pair& p : pairs)
                links.push_back({specIndex(*kr1.section(t), p.from), requiredField(to, p.to)});
            return links;
        };
        m_zoisLinks = resolve(MappingTable::ZOiS, kZois, m_zois);
        m_dziennikLinks = resolve(MappingTable::DZ, kDziennik, m_dziennik);
        m_sides[0] = resolve(MappingTable::KZ, kWinien, m_zapisy);
        m_sides[1] = resolve(MappingTable::KZ, kMa, m_zapisy);
    }

    // Expects a cell for every field of the section, empty ones included, since the links index
    // the array without a bounds check. One KZ row can become two PD lines: with KwotaWinien 100
    // and KwotaMa 100 it gives a line with Z_4 = 100 and another with Z_7 = 100, both under the
    // same D_1.
    void add(MappingTable t, std::span<const Cell> cells)
    {
        switch (t) {
        case MappingTable::ZOiS:
            addRow(m_zois, m_zoisLinks, cells);
            ++m_counts[0];
            break;
        case MappingTable::DZ:
            addRow(m_dziennik, m_dziennikLinks, cells);
            ++m_counts[1];
            break;
        case MappingTable::KZ: {
            // A side is written when its amount is not zero; with both zero, the Winien side.
            bool any = false;
            for (int side = 0; side < 2; ++side) {
                // A missing amount has kind Null and counts like zero here, so its side is not
                // written by this loop.
                const Cell& amount = cells[static_cast<size_t>(m_sides[side].front().from)];
                if (amount.kind == Cell::Amount && !amount.amount.isZero()) {
                    addRow(m_zapisy, m_sides[side], cells);
                    any = true;
                }
            }
            if (!any) {
                const qsizetype row = addRow(m_zapisy, m_sides[0], cells);
                // Sets an explicit zero in Z_4, which would otherwise stay unset when the source
                // row had no KwotaWinien at all.
                m_zapisy.setAmount(row, m_sides[0].front().to, Amount());
            }
            // Counts source postings, not the lines made of them; counts() shows both figures.
            ++m_counts[2];
            break;
        }
        // Other sections have no pairs, so their rows are passed over without being counted.
        default:
            break;
        }
    }

    // The lines without a description of their own take their entry's.
    void finish()
    {
        // Must run after the last add(): a line may have been stored before its entry, and the
        // lookup needs the whole journal.
        const int key = requiredField(m_dziennik, kEntryKey);
        const int text = requiredField(m_dziennik, kEntryText);
        const int join = requiredField(m_zapisy, kEntryKey);
        const int line = requiredField(m_zapisy, kLineText);
        // The keys are views into the journal's own text. The loops below change m_zapisy alone,
        // so the views stay valid while the map is in use.
        std::unordered_map<std::string_view, qsizetype> entry;
        entry.reserve(static_cast<size_t>(m_dziennik.rowCount()));
        // emplace keeps the first row of a repeated number, so later duplicates do not supply a
        // description.
        for (qsizetype r = 0; r < m_dziennik.rowCount(); ++r)
            entry.emplace(xmlTrimmed(m_dziennik.stringBytes(r, key)), r);
        for (qsizetype r = 0; r < m_zapisy.rowCount(); ++r) {
            if (!blank(m_zapisy.stringBytes(r, line)))
                continue;
            // Both numbers are trimmed before comparing, so " 12 " in a line finds entry "12".
            const auto it = entry.find(xmlTrimmed(m_zapisy.stringBytes(r, join)));
            // With no such entry, or an entry without a description, the line's Z_2 stays as it
            // was.
            if (it != entry.end() && !m_dziennik.isNull(it->second, text))
                m_zapisy.setStringBytes(r, line, m_dziennik.stringBytes(it->second, text));
        }
    }

    // Two postings with both sides filled show as Zapisy: 2 with 4 PD lines, as the last figure is
    // the row count of the PD table itself.
    [[nodiscard]] QString counts() const
    {
        return QStringLiteral("ZOiS: %1, Dziennik: %2, Zapisy: %3 (linii zapisów JPK_KR_PD: %4)")
            .arg(m_counts[0])
            .arg(m_counts[1])
            .arg(m_counts[2])
            .arg(m_zapisy.rowCount());
    }

private:
    struct Link
    {
        int from; // index among the JPK_KR(1) section's fields
        int to;   // the PD table's column
    };

    // Appends one row, fills the linked columns and posts it. The returned index lets add()
    // correct the amount afterwards. Columns without a link stay as append() made them.
    qsizetype addRow(LedgerTable& t, const std::vector<Link>& links, std::span<const Cell> cells)
    {
        const qsizetype row = t.append();
        for (const Link& l : links) {
            const Cell& c = cells[static_cast<size_t>(l.from)];
            switch (c.kind) {
            case Cell::Null:
                break;
            case Cell::Utf8:
                // Text from a file may hold broken UTF-8. Well-formed text goes through directly,
                // and the repair with its extra buffer is paid for just when needed.
                if (utf8::valid(c.text)) {
                    t.setStringBytes(row, l.to, c.text);
                } else {
                    m_repaired.clear();
                    utf8::repair(c.text, m_repaired);
                    t.setStringBytes(row, l.to, m_repaired);
                }
                break;
            case Cell::Cp1250:
                t.setStringCp1250(row, l.to, c.text);
                break;
            case Cell::Amount:
                t.setAmount(row, l.to, c.amount);
                break;
            case Cell::Day:
                t.setDate(row, l.to, c.date);
                break;
            }
            // The problem was recorded against the source field and row, or with -1 for both when
            // it comes from a file. It is renumbered to the PD column and row, so that a later
            // report points at the right place in this table.
            if (c.problem) [[unlikely]] {
                ValueProblem p = *c.problem;
                p.col = l.to;
                p.row = row;
                t.noteValueProblem(std::move(p));
            }
        }
        t.post();
        return row;
    }

    LedgerTable& m_zois;
    LedgerTable& m_dziennik;
    LedgerTable& m_zapisy;
    std::vector<Link> m_zoisLinks, m_dziennikLinks;
    // Index 0 is Winien and 1 is Ma; add() relies on this when it falls back to side 0 for a
    // posting without an amount.
    std::vector<Link> m_sides[2];
    int m_counts[3] = {0, 0, 0};
    // Kept between rows so its memory is reused; the contents last until the next repair.
    std::string m_repaired;
};

// ---- the header ----

const HeaderFieldSpec* kr1Field(const HeaderFieldSpec& pd)
{
    // Fields are matched by element name, and both must be plain values. A field with another role
    // in either form, such as the variant, gives nullptr even if the names agree, so it is not
    // carried over.
    const HeaderFieldSpec* k = jpkKr1().headerByElement(pd.elementName());
    return k && k->role == HeaderRole::Value && pd.role == HeaderRole::Value ? k : nullptr;
}

// The header values JPK_KR(1) has, given by value(kr1Field) as text or date.
template <class Text, class Date>
void copyHeader(Workspace& pd, Text text, Date date)
{
    for (const HeaderFieldSpec& h : pd.document().header) {
        const HeaderFieldSpec* k = kr1Field(h);
        if (!k)
            continue;
        // The kind of the PD field decides which callback is asked, while the callback receives
        // the JPK_KR(1) field, whose parent and element may be needed to find the value.
        if (h.kind == ControlKind::Date)
            pd.setHeaderDate(h, date(*k));
        else
            pd.setHeader(h, text(*k));
    }
}

// A DateValue of 0 stands for no date, and becomes an empty optional instead of a converted day.
std::optional<QDate> dateOf(DateValue v)
{
    return v == 0 ? std::nullopt : std::optional<QDate>(qdateFromDateValue(v));
}

// ---- the file ----

constexpr std::string_view kSystemCodeAttribute = "kodSystemowy";

// The rows of a JPK_KR(1) file as they stream by, straight into the PD tables.
class Kr1Rows : public PieceHandler
{
public:
    // The vectors of each section get their full size here and are not resized later, so pointers
    // into problems and views into scratch hold while a row is being read. The filler must outlive
    // this object.
    Kr1Rows(PdFiller& filler, bool roundDecimals) : m_filler(filler), m_roundDecimals(roundDecimals)
    {
        for (const SectionSpec& s : jpkKr1().sections) {
            Section sec;
            sec.spec = &s;
            sec.cells.resize(s.fields.size());
            sec.scratch.resize(s.fields.size());
            sec.problems.resize(s.fields.size());
            m_sections.push_back(std::move(sec));
        }
    }

    // Called by PieceReader for each piece. Row elements answer true, being used up here; the
    // header answers false, and convertJpkFile later reads its values from the reader's document.
    bool child(pugi::xml_node node, std::uint64_t /*pieceStart*/) override
    {
        const std::string_view name = localNodeName(node);
        if (name == "Naglowek") {
            checkForm(node);
            return false;
        }
        for (Section& s : m_sections) {
            if (name != s.spec->rowElement)
                continue;
            // After the first error, including a wrong form found in the header, further rows are
            // claimed but not read. The first message is thus the one reported, and no more rows
            // reach the PD tables.
            if (m_error.isEmpty()) {
                try {
                    read(s, node);
                } catch (const TabuloError& e) {
                    // The exception ends here rather than passing through the reader;
                    // convertJpkFile asks for error() once reading is over.
                    m_error = e.message();
                }
            }
            return true;
        }
        return false;
    }

    // The reader moves the progress itself.
    void pieceRead(std::uint64_t /*end*/, std::uint64_t /*size*/) override {}

    [[nodiscard]] const QString& error() const { return m_error; }
    [[nodiscard]] bool formSeen() const { return m_formSeen; }

private:
    struct Section
    {
        const SectionSpec* spec;
        std::vector<Cell> cells;
        // One buffer per field, so that taking the text of one element does not overwrite that of
        // another in the same row.
        std::vector<std::string> scratch;
        std::vector<ValueProblem> problems; // of the row being read, by field
        qsizetype rows = 0;
    };

    // The form must be JPK_KR(1): a JPK_KR_PD file or another one is not converted.
    void checkForm(pugi::xml_node header)
    {
        const pugi::xml_node code = findChildNode(header, "KodFormularza");
        // Set even when the code is wrong. A false value therefore means that no header was met,
        // which the caller reports with the same message.
        m_formSeen = true;
        if (m_error.isEmpty() && (!code || attributeValue(code, kSystemCodeAttribute) != jpkKr1().systemCode))
            m_error = QStringLiteral("Plik XML nie zawiera odpowiedniego atrybutu KodSystemowy=\"%1\"")
                          .arg(QString::fromUtf8(jpkKr1().systemCode));
    }

    void read(Section& s, pugi::xml_node row)
    {
        // Counted before anything is parsed, so fail() names the current row, starting from 1.
        ++s.rows;
        // The cells still hold views and problem pointers of the previous row, which would
        // otherwise fill in for elements this row lacks.
        std::fill(s.cells.begin(), s.cells.end(), Cell{});
        for (pugi::xml_node c = row.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element)
                continue;
            const std::string_view name = localNodeName(c);
            size_t i = 0;
            // A field with an empty element name has no counterpart in the file and is skipped, so
            // it cannot match. An element that matches no field is ignored.
            while (i < s.spec->fields.size() && (!*s.spec->fields[i].element || name != s.spec->fields[i].element))
                ++i;
            if (i >= s.spec->fields.size())
                continue;
            const FieldSpec& f = s.spec->fields[i];
            Cell& cell = s.cells[i];
            // Strings keep their surrounding whitespace, while amounts and dates are parsed from
            // the trimmed value.
            const std::string_view text = nodeTextIn(c, s.scratch[i]);
            const std::string_view value = xmlTrimmed(text);
            switch (f.type) {
            case FieldType::String:
                cell.kind = Cell::Utf8;
                cell.text = text;
                break;
            case FieldType::Float: {
                // An empty amount would drop its side of the posting: said, as any value that
                // is no amount. More decimal places than the file holds are rounded only when
                // the caller accepts it, and then said where the amount goes.
                cell.kind = Cell::Amount;
                const AmountRead read = textToAmount(value, cell.amount);
                if (read == AmountRead::Rounded) {
                    if (!m_roundDecimals)
                        fail(s, f, value, QStringLiteral(" - kwota ma więcej niż 2 miejsca po przecinku"));
                    // Keeps the text as it stood in the file, before rounding. The row and column
                    // are -1 because the PD row does not exist yet; addRow fills them in.
                    s.problems[i] = ValueProblem{ValueProblem::Kind::Rounded, -1, -1, QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())), {}, 0};
                    cell.problem = &s.problems[i];
                } else if (read != AmountRead::Exact) {
                    fail(s, f, value, value.empty() ? QStringLiteral(" - pusta kwota") : QString());
                }
                break;
            }
            case FieldType::Date:
                // Unlike an empty amount, an empty date is accepted: the cell stays Null and the
                // PD column unset.
                if (value.empty())
                    break;
                cell.kind = Cell::Day;
                cell.date = textToDate(value);
                if (cell.date == 0)
                    fail(s, f, value);
                break;
            case FieldType::Integer:
                break; // running numbers: the PD file numbers its lines anew
            }
        }
        m_filler.add(s.spec->mapping, s.cells);
    }

    // Throws in every case, so read() needs no return after it, and the row being read never
    // reaches the filler. Rows added earlier stay in the PD tables.
    [[noreturn]] static void fail(const Section& s, const FieldSpec& f, std::string_view value,
                                  const QString& why = QString())
    {
        throw TabuloError(QStringLiteral("Niepoprawna wartość <%1> \"%2\" w wierszu %3 sekcji %4")
                              .arg(QString::fromLatin1(f.element), q(value))
                              .arg(s.rows)
                              .arg(q(s.spec->rowElement)) +
                          why);
    }

    PdFiller& m_filler;
    bool m_roundDecimals;
    std::vector<Section> m_sections;
    // Holds the first error; empty means that none has occurred.
    QString m_error;
    bool m_formSeen = false;
};

} // namespace

// kr1Field requires the Value role on both sides, so a Variant field always counts as PD only.
bool pdOnly(const HeaderFieldSpec& field)
{
    return (field.role == HeaderRole::Value || field.role == HeaderRole::Variant) && !kr1Field(field);
}

// Row 0 of the grid is skipped as it holds no field. In the others column 0 names the header
// element and column 2 gives its default; the first row with a matching name decides, even when
// its default cannot be used.
void takeHeaderDefaults(Workspace& pd)
{
    const StringGrid& nag = pd.mappingTable(MappingTable::NAG);
    for (const HeaderFieldSpec& h : pd.document().header) {
        if (!pdOnly(h))
            continue;
        for (int r = 1; r < nag.rowCount(); ++r) {
            if (nag.cell(0, r).trimmed() != h.elementName())
                continue;
            const QString value = nag.cell(2, r).trimmed();
            // A value made of the line's fields has no line to come from here.
            if (value.isEmpty() || value.contains(QStringLiteral("#(")))
                break;
            if (h.kind == ControlKind::Check) {
                // The values "1", TRUE and TAK, the words in any letter case, tick the box; any
                // other non-empty default clears it.
                pd.setHeaderChecked(h, value == u"1" || value.compare(u"TRUE", Qt::CaseInsensitive) == 0 ||
                                               value.compare(u"TAK", Qt::CaseInsensitive) == 0);
            } else if (h.kind == ControlKind::Date) {
                // The ISO form is tried first, then day-first with dashes and with dots. If none
                // fits, the header date is left as it was.
                QDate d = QDate::fromString(value, Qt::ISODate);
                for (const char* format : {"dd-MM-yyyy", "dd.MM.yyyy"})
                    if (!d.isValid())
                        d = QDate::fromString(value, QString::fromLatin1(format));
                if (d.isValid())
                    pd.setHeaderDate(h, d);
            } else {
                pd.setHeader(h, value);
            }
            break;
        }
    }
}

// Sets just what was given and leaves the other header fields untouched. The two marks can be
// switched on here but not off: est or mssf being false does not clear a box ticked earlier.
void applyPdValues(Workspace& pd, const PdValues& values)
{
    const DocumentSpec& doc = pd.document();
    if (values.variant)
        pd.setHeader(u"WariantZOiS", QString::number(*values.variant));
    if (values.cel)
        pd.setHeader(u"CelZlozenia", QString::number(*values.cel));
    // The pairs hold pointers to the optional dates, hence one star to test whether a date was
    // given and two to reach it.
    for (const auto& [element, date] : {std::pair{u"RokDataOd", &values.rokOd}, std::pair{u"RokDataDo", &values.rokDo},
                                        std::pair{u"RokPdDataOd", &values.rokPdOd},
                                        std::pair{u"RokPdDataDo", &values.rokPdDo}})
        if (*date)
            pd.setHeaderDate(QStringView(element), **date);
    // An element name the PD header does not know is passed over without an error.
    for (const auto& [element, amount] : values.rpd)
        if (const HeaderFieldSpec* h = doc.headerByElement(element))
            pd.setHeader(*h, QString::fromLatin1(amountText(amount)));
    if (values.est)
        pd.setHeaderChecked(u"Znacznik_EST", true);
    if (values.mssf)
        pd.setHeaderChecked(u"Znacznik_MSSF", true);
}

// Rows go into pd while the file is still being read, before the root element and any late error
// are checked. After a false result pd may hold part of the books and must not be taken as
// converted.
bool convertJpkFile(const QString& fileName, Workspace& pd, Prompter& prompter, Progress* progress,
                    bool roundDecimals)
{
    try {
        PdFiller filler(pd);
        Kr1Rows rows(filler, roundDecimals);
        PieceReader pieces(fileName, rows, progress);
        const QString failure = pieces.read();
        // Ends the progress display before any of the messages below, on failure as well as on
        // success.
        if (progress)
            progress->finish();
        if (!failure.isEmpty()) {
            prompter.message(QStringLiteral("Błąd wczytania pliku XML\r") + failure);
            return false;
        }
        const pugi::xml_node root = pieces.document().document_element();
        if (localNodeName(root) != jpkKr1().rootElement) {
            prompter.message(
                QStringLiteral("Plik XML nie zawiera bloku <%1>").arg(QString::fromUtf8(jpkKr1().rootElement)));
            return false;
        }
        // Rows are checked after the root element, so a file of another kind is reported by its
        // missing root and not by the form code.
        if (!rows.error().isEmpty() || !rows.formSeen()) {
            prompter.message(rows.error().isEmpty()
                                 ? QStringLiteral("Plik XML nie zawiera odpowiedniego atrybutu KodSystemowy=\"%1\"")
                                       .arg(QString::fromUtf8(jpkKr1().systemCode))
                                 : rows.error());
            return false;
        }
        ElementPaths parents(root, prompter);
        // Possible only now, when reading is complete. A missing parent element gives an empty
        // text or no date rather than an error.
        copyHeader(
            pd,
            [&](const HeaderFieldSpec& k) {
                const pugi::xml_node parent = parents.find(k.parent);
                return parent ? textAtPath(parent, k.element) : QString();
            },
            [&](const HeaderFieldSpec& k) {
                const pugi::xml_node parent = parents.find(k.parent);
                return parent ? dateOf(dateAtPath(parent, k.element)) : std::nullopt;
            });
        filler.finish();
        QString said = QStringLiteral("Przeniesiono z pliku JPK_KR(1) pozycji ") + filler.counts();
        // The amounts rounded on the way (when that was accepted) are named here as well.
        if (const ValueProblemList problems = valueProblems(pd, 5); problems.total > 0)
            said += QStringLiteral("\r\nKwoty zaokrąglone lub nieczytelne: %1\r\n").arg(problems.total) +
                    problems.lines.join(QStringLiteral("\r\n"));
        prompter.message(said);
        return true;
    } catch (const TabuloError& e) {
        prompter.message(e.message());
    }
    return false;
}

// Empties the source ledgers as it goes, so kr1 has no rows left afterwards and a second call
// would move nothing. Its header is read and not changed.
void convertWorkspace(Workspace& kr1, Workspace& pd, Prompter& prompter)
{
    copyHeader(
        pd, [&](const HeaderFieldSpec& k) { return kr1.header(k); },
        [&](const HeaderFieldSpec& k) { return kr1.headerDate(k); });
    PdFiller filler(pd);
    std::vector<Cell> cells;
    for (const SectionSpec& s : kr1.document().sections) {
        LedgerTable& t = kr1.ledger(s.mapping);
        cells.assign(static_cast<size_t>(t.fieldCount()), Cell{});
        // What the import said of the values goes with them into the PD rows.
        std::unordered_multimap<qsizetype, const ValueProblem*> problems;
        for (const ValueProblem& p : t.valueProblems())
            problems.emplace(p.row, &p);
        for (qsizetype r = 0; r < t.rowCount(); ++r) {
            for (int c = 0; c < t.fieldCount(); ++c) {
                Cell& cell = cells[static_cast<size_t>(c)];
                cell = Cell{};
                // Looked up before the null test, so that a value left null because it could not
                // be read still takes its problem along. If a cell has several, one of them is
                // kept.
                if (!problems.empty()) [[unlikely]] {
                    const auto [from, to] = problems.equal_range(r);
                    for (auto it = from; it != to; ++it)
                        if (it->second->col == c)
                            cell.problem = it->second;
                }
                if (t.isNull(r, c))
                    continue;
                switch (t.field(c).type) {
                case FieldType::String:
                    // The encoding belongs to the whole source table; addRow needs it to choose
                    // between checking UTF-8 and converting from Windows-1250.
                    cell.kind = t.cellText() == CellText::Utf8 ? Cell::Utf8 : Cell::Cp1250;
                    cell.text = t.stringBytes(r, c);
                    break;
                case FieldType::Float:
                    cell.kind = Cell::Amount;
                    cell.amount = t.amount(r, c);
                    break;
                case FieldType::Date:
                    cell.kind = Cell::Day;
                    cell.date = t.date(r, c);
                    break;
                // Left Null even when the source has a number, as in the file road, so running
                // numbers are not carried over.
                case FieldType::Integer:
                    break;
                }
            }
            filler.add(s.mapping, cells);
        }
        // Taken: its memory goes back before the next table grows.
        t.clear();
    }
    filler.finish();
    prompter.message(QStringLiteral("Przeniesiono z tabel JPK_KR(1) pozycji ") + filler.counts());
}

void deriveConfiguration(const Workspace& kr1, Workspace& pd)
{
    // Runs first, so that the mapping rows and block settings made below have the last word.
    copySharedSettings(kr1, pd);

    // Mapping rows: the cells a user fills (from the first column that is no description of
    // the field) of the row named like the counterpart.
    const auto takeRows = [&](MappingTable t, int firstCell, const auto& counterpart) {
        const StringGrid& from = kr1.mappingTable(t);
        StringGrid& to = pd.mappingTable(t);
        for (int r = 1; r < to.rowCount(); ++r) {
            const QString source = counterpart(to.cell(0, r));
            int k = 1;
            // Ends with k at rowCount() when there is no source name or no row of that name; the
            // copy below then clears the cells instead of leaving the PD defaults.
            while (k < from.rowCount() && (source.isEmpty() || from.cell(0, k).compare(source, Qt::CaseInsensitive) != 0))
                ++k;
            // A row JPK_KR(1) lacks reads nothing: its default position is another field there.
            for (int c = firstCell; c < to.colCount(); ++c)
                to.setCell(c, r, k < from.rowCount() && c < from.colCount() ? from.cell(c, k) : QString());
        }
    };
    takeRows(MappingTable::NAG, 1, [](const QString& name) { return name; });
    const auto sectionRows = [&](MappingTable t, std::span<const Pair> pairs) {
        // Looks the PD name up backwards: for row S_4 the cells come from the JPK_KR(1) row
        // BilansOtwarciaWinien. A PD field without a pair, such as S_3, gives an empty name and is
        // cleared.
        takeRows(t, 3, [pairs](const QString& name) {
            for (const Pair& p : pairs)
                if (name == QLatin1StringView(p.to))
                    return QString::fromLatin1(p.from);
            return QString();
        });
    };
    sectionRows(MappingTable::ZOiS, kZois);
    // KZ has no such call: a line column like Z_3 has two sources, KodKontaWinien and KodKontaMa,
    // so there is no single row to copy from.
    sectionRows(MappingTable::DZ, kDziennik);
    pd.mappingTable(MappingTable::DEF) = kr1.mappingTable(MappingTable::DEF);
    // JPK_KR(1) books have no counterparties: their block is a file of its own, given or not,
    // rather than a block the common file lacks.
    if (pd.document().section(MappingTable::KON))
        pd.setBlockChecked(MappingTable::KON, BlockSetting::OwnFile, true);
    // A new file holds every table, those left at their defaults too.
    for (const MappingTableSpec& m : pd.document().mappingTables)
        pd.setModified(m.table, true);
}

// Finds lines whose entry is missing, entry numbers given more than once and entries without
// lines. An empty result means that the two tables fit together; otherwise it is the full message
// for the user.
QString nestingFaults(const Workspace& pd)
{
    const LedgerTable& dz = pd.ledger(MappingTable::DZ);
    const LedgerTable& kz = pd.ledger(MappingTable::KZ);
    const int key = requiredField(dz, kEntryKey);
    const int join = requiredField(kz, kEntryKey);
    constexpr int kShown = 20;
    QStringList faults;
    int more = 0;
    // Past the limit faults are just counted: 25 of them give 20 lines and a closing one for the
    // other 5.
    const auto say = [&](const QString& text) {
        if (faults.size() < kShown)
            faults.append(QStringLiteral("- ") + text);
        else
            ++more;
    };

    // Per entry number: its first two rows, how often it is given and how many lines it has.
    struct Entry
    {
        qsizetype first;
        // Stays -1 until the number is met again; the message reads it when times is above 1, by
        // which point it is set.
        qsizetype second = -1;
        qsizetype times = 0;
        qsizetype lines = 0;
    };
    std::unordered_map<std::string_view, Entry> entries;
    entries.reserve(static_cast<size_t>(dz.rowCount()));
    // The map has no useful order, so this list keeps the numbers as they first appear and makes
    // the report follow the journal.
    std::vector<std::string_view> order;
    for (qsizetype r = 0; r < dz.rowCount(); ++r) {
        const std::string_view k = xmlTrimmed(dz.stringBytes(r, key));
        // A number in rows 0, 3 and 5 ends with first 0, second 3 and times 3, reported as rows 1
        // and 4 followed by an ellipsis.
        auto [it, added] = entries.try_emplace(k, Entry{r});
        if (added)
            order.push_back(k);
        else if (it->second.second < 0)
            it->second.second = r;
        ++it->second.times;
    }
    std::unordered_map<std::string_view, qsizetype> orphans;
    std::vector<std::string_view> orphanOrder;
    for (qsizetype r = 0; r < kz.rowCount(); ++r) {
        const std::string_view k = xmlTrimmed(kz.stringBytes(r, join));
        const auto it = entries.find(k);
        if (it != entries.end()) {
            // Lines are counted per number, so duplicates of an entry share one count. A blank
            // number is a key like any other and matches a journal entry with a blank number.
            ++it->second.lines;
        } else if (++orphans[k] == 1) {
            orphanOrder.push_back(k);
        }
    }
    // One fault per missing number with its count of lines, so many lines of one lost entry do not
    // use up the limit.
    for (const std::string_view k : orphanOrder)
        say(QStringLiteral("linie zapisów (%1) należą do zapisu \"%2\", którego nie ma w Dzienniku")
                .arg(orphans[k])
                .arg(q(k)));
    for (const std::string_view k : order) {
        const Entry& e = entries[k];
        if (e.times > 1)
            say(QStringLiteral("zapis Dziennika \"%1\" występuje %2 razy (wiersze %3, %4%5)")
                    .arg(q(k))
                    .arg(e.times)
                    .arg(e.first + 1)
                    .arg(e.second + 1)
                    .arg(e.times > 2 ? QStringLiteral(", …") : QString()));
        if (e.lines == 0)
            say(QStringLiteral("zapis Dziennika \"%1\" (wiersz %2) nie ma zapisów na kontach").arg(q(k)).arg(e.first + 1));
    }
    if (faults.isEmpty())
        return {};
    if (more)
        faults.append(QStringLiteral("- i %1 innych").arg(more));
    return QStringLiteral("Zapisy na kontach nie pasują do zapisów Dziennika - plik JPK_KR_PD nie może być "
                          "utworzony:\n") +
           faults.join(u'\n');
}

} // namespace tabulo::jpk
