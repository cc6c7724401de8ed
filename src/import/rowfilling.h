#pragma once

#include "core/ledgertable.h"
#include "core/workspace.h"
#include "expressions.h"
#include "sepparser2.h"

#include <QString>
#include <string_view>
#include <vector>

namespace tabulo {

class Prompter;

/// Fills one line into a new row of a ledger table through a section mapping table; true when a
/// row was appended. Every error is reported here ("Błąd podziału wiersza ...") and gives false.
/// This form reads the mapping table for this one line; a block uses SectionFiller.
bool WypelnijWiersz(Workspace& ws, Prompter& prompter, const QString& line, MappingTable mapping, LedgerTable& table,
                    const QString& sectionName);

/// Fills the header and entity boxes from one line through the header mapping table; false after
/// an unreadable date, which it has reported.
bool WypelnijNaglowek(Workspace& ws, Prompter& prompter, const QString& line);

/// What a mapping table fills, in messages about it: "Nagłówek", "ZOiS", "Dziennik", "Zapisy na koncie".
[[nodiscard]] QString sectionName(MappingTable t, const DocumentSpec& doc = jpkKr1());

/// What one row of a mapping table would produce from a line, without importing it.
struct RowPreview
{
    /// The mapping table's row and the field it names.
    int gridRow = 0;
    QString field;
    /// "#pozycji" as the import reads it (0 for none).
    int position = 0;
    /// The value the field would hold ("yyyy-MM-dd" for a date, a point before the decimals);
    /// hasValue is false when it would stay empty.
    QString value;
    bool hasValue = false;
    /// What the import would say of this row: a refusal (refused set) or a warning.
    QString error;
    bool refused = false;
};

/// The preview of every named row of a mapping table (NAG, ZOiS, DZ or KZ) over one line, by the
/// row filling's own code with the workspace's settings; nothing is imported or said.
[[nodiscard]] std::vector<RowPreview> previewMappingRows(const Workspace& ws, MappingTable mapping,
                                                         const QString& line);

/// WypelnijWiersz for a whole block: the mapping table, the format settings and the fields are
/// looked up once; fill() then does for one line exactly what WypelnijWiersz does. Ch is char for
/// lines of Windows-1250 bytes and char16_t for UTF-16 text.
template <class Ch>
class SectionFiller
{
public:
    SectionFiller(const Workspace& ws, Prompter& prompter, MappingTable mapping, LedgerTable& table,
                  QString sectionName);

    /// One line; true when a row was appended. lineNumber (1-based, 0 when unknown) is where the
    /// line stands in the file named by setFile, for the notes on its amounts.
    bool fill(std::basic_string_view<Ch> line, qsizetype lineNumber = 0);
    /// The file the lines come from, named in the notes on their amounts.
    void setFile(const QString& fileName) { m_file = fileName; }
    /// The amounts of the rows appended so far that were rounded or could not be read: how many,
    /// and the first kSaidProblems of them (each is also noted in the table).
    [[nodiscard]] qsizetype problemCount() const { return m_problemCount; }
    [[nodiscard]] const std::vector<ValueProblem>& problems() const { return m_problems; }
    static constexpr qsizetype kSaidProblems = 10;
    /// What each row would store from one line, each row on its own; the table is left unchanged.
    [[nodiscard]] std::vector<RowPreview> preview(std::basic_string_view<Ch> line);

private:
    struct Row
    {
        int gridRow = 0;
        QString name;
        int field = -1; // index in the ledger table, -1 when it has no such field
        FieldType type = FieldType::String;
        int size = 0;
        int position = 0;
        QString conditionText;
        QString defaultText;
        ConditionExpr condition;
        DefaultExpr defaultValue;
    };
    struct Source;
    enum class RowStep { Next, Stop };

    /// One row of the line; throws the row's error.
    RowStep fillRow(const Row& row, const Source& src, qsizetype tableRow);
    template <class V>
    void store(const Row& row, qsizetype tableRow, std::basic_string_view<V> v);
    void storeDefValue(const Row& row, qsizetype tableRow);
    void warnLength(const Row& row, qsizetype length);
    template <class V>
    void noteAmount(const Row& row, ValueProblem::Kind kind, std::basic_string_view<V> text);
    void keepAmountNotes(qsizetype tableRow, qsizetype lineNumber);
    /// Leaves a filled row with one side of a one-sided line; throws when it has amounts on both.
    void keepOneSide(qsizetype tableRow);

    Prompter& m_prompter;
    LedgerTable& m_table;
    QString m_section;
    std::vector<Row> m_rows;
    sep::Line<Ch> m_line;
    QString m_defValue;
    std::string m_scratch;
    sep::DatePositions m_datePos;
    Ch m_separator;
    Ch m_decimal;
    bool m_floatZeroExNull = false;
    bool m_utf8 = false; // the table keeps UTF-8
    RowPreview* m_note = nullptr; // the row being previewed: what the import would say is noted there
    QString m_file;
    std::vector<ValueProblem> m_lineAmounts; // problems of the line being filled
    std::vector<ValueProblem> m_problems;
    qsizetype m_problemCount = 0;
    // One-sided lines whose two sides both have a mapped amount: each side's columns, its amount
    // first (empty unless the rule applies).
    std::vector<std::vector<int>> m_sides;
};

extern template class SectionFiller<char>;
extern template class SectionFiller<char16_t>;

} // namespace tabulo
