#pragma once

#include "core/ledgertable.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tabulo::jpk {

/// Reads row elements into one table: each child into the field of its local name (letter case
/// not significant), by the field's type. A field is looked up once per child position while
/// the names repeat.
class RowReader
{
public:
    RowReader(LedgerTable& table, bool trim, bool floatZeroExNull)
        : m_table(table), m_trim(trim), m_zeroNull(floatZeroExNull), m_utf8(table.cellText() == CellText::Utf8)
    {
    }

    /// Appends and posts one row; a value that cannot be read throws TabuloError, the row open.
    /// A nested row gets its parent's key in joinCol (none when negative), which the file says by
    /// nesting the row. The child elements without a field go to unread when given (rows nested
    /// in this one among them).
    void read(pugi::xml_node row, int joinCol = -1, std::string_view join = {},
              std::vector<pugi::xml_node>* unread = nullptr);
    /// Drops the row left open by a failed read().
    void cancel() { m_table.cancel(); }
    /// Texts cut to their field's size (field and length in characters, in the order read), and
    /// characters Windows-1250 has no place for (none in a UTF-8 table).
    [[nodiscard]] const std::vector<std::pair<int, int>>& cuts() const { return m_cuts; }
    [[nodiscard]] size_t replaced() const { return m_replaced; }
    /// The message of one cut text.
    [[nodiscard]] QString cutMessage(const std::pair<int, int>& cut) const;

private:
    int column(size_t i, std::string_view name);
    void readCell(qsizetype row, int col, std::string_view element, std::string_view text);
    /// A value the field cannot take: said through the table's notes, the field left empty.
    void noteUnreadable(qsizetype row, int col, std::string_view text);
    static QString shown(std::string_view text);

    struct Slot
    {
        std::string name;
        int col = -1;
    };
    LedgerTable& m_table;
    bool m_trim;
    bool m_zeroNull;
    bool m_utf8; // the table keeps UTF-8: no character is replaced
    std::vector<std::vector<Slot>> m_cache; // per child position, the names seen there
    std::string m_bytes;
    std::string m_text;
    std::vector<std::pair<int, int>> m_cuts;
    size_t m_replaced = 0;
};

/// One of the document's sections: the run of same-named siblings from the first row found, read
/// into a table of its own while the file streams by; the workspace takes it once the whole file
/// has parsed.
struct SectionReader
{
    SectionReader(const char* r, LedgerTable& t, bool a, bool tr, int& c)
        : row(r), target(t), append(a), trim(tr), count(c)
    {
    }
    const char* row;      ///< the row element
    LedgerTable& target;  ///< the workspace's table
    bool append;          ///< the rows are added to the table's, not put in their place
    bool trim;            ///< values lose the blanks around them
    int& count;           ///< rows taken

    enum class Run { NotFound, Open, Ended } run = Run::NotFound;
    std::string runName;
    std::unique_ptr<LedgerTable> staged;
    std::unique_ptr<RowReader> reader;
    std::uint64_t runStart = 0; ///< file offset of the piece the run began in
    int rows = 0;
    QString error; ///< the value that stopped the section

    /// Starts the staged table.
    void begin(bool zeroNull);
    /// Reads one row, unless a value has stopped the section; see RowReader::read.
    void read(pugi::xml_node node, int joinCol = -1, std::string_view join = {},
              std::vector<pugi::xml_node>* unread = nullptr);
    /// Room for the rows still to come, judged from the bytes per row so far. Called after each
    /// piece that ends at offset.
    void makeRoom(std::uint64_t offset, std::uint64_t fileSize);

private:
    int rowsBefore = 0; // rows when room was last looked at
};

} // namespace tabulo::jpk
