/*
 * Fills the mapping grids with defaults and converts them between three forms: grid cells, bytes
 * with 0x00 between cells and 0x01 after a row, and settings text where two characters stand for
 * those bytes. Going out, ccvBytes builds the bytes and tableText makes them text; coming in,
 * loadTableText restores the bytes and loadCcvBytes fills the grid. Account markers have their own
 * text form with the same two marks. The modified flags tie a session together: startMappingTables
 * clears them, and storeMappingTables writes just the tables whose flag is set.
 */
#include "mappingtables.h"

#include "core/codepage.h"
#include "core/error.h"
#include "core/filewrite.h"
#include "core/prompter.h"
#include "core/settings.h"

#include <QFile>

namespace tabulo {

namespace {

// Both characters are reserved in the stored text: the loaders take each of them as a mark
// wherever it stands.
constexpr char16_t kCellMark = u'\u0171'; // byte 0xFB in Windows-1250
constexpr char16_t kRowMark = u'\u02D9';  // byte 0xFF in Windows-1250
const QString kIncompleteTableRow =
    QStringLiteral("tekst po ostatnim wierszu - ostatni wiersz jest niepełny");

// The titles are ordinary cells of row 0, so data rows start at 1 and this has to run after the
// grid is cleared.
void applyColumns(StringGrid& grid, MappingTable t)
{
    const auto cols = mappingColumns(t);
    for (int c = 0; c < static_cast<int>(cols.size()); ++c) {
        grid.setColWidth(c, cols[static_cast<size_t>(c)].width);
        grid.setCell(c, 0, cols[static_cast<size_t>(c)].title);
    }
}

} // namespace

// Order and number of columns are part of the stored form. storedTableFault expects exactly this
// many cells in a row (3 for NAG, 2 for DEF, 6 for a section), and mapsAnything finds the position
// by its column number, so a new or moved column affects both, as well as texts already stored.
std::vector<MappingColumn> mappingColumns(MappingTable t)
{
    switch (t) {
    case MappingTable::NAG:
        return {{QStringLiteral("Opis"), 180, false},
                {QStringLiteral("#pozycji"), 60, true},
                {QStringLiteral("wartość domyślna"), 180, true}};
    case MappingTable::DEF:
        return {{QStringLiteral("#def"), 40, false}, {QStringLiteral("podstaw"), 360, true}};
    default: // a section's table
        break;
    }
    return {{QStringLiteral("Nazwa pola"), 110, false},   {QStringLiteral("Opis pola"), 270, false},
            {QStringLiteral("Typ pola"), 65, false},      {QStringLiteral("#pozycji"), 50, true},
            {QStringLiteral("wartość domyślna"), 140, true}, {QStringLiteral("warunek IF"), 180, true}};
}

QString mappingTableTitle(MappingTable t, const DocumentSpec& doc)
{
    return QString::fromUtf8(doc.mappingTable(t).title);
}

int mappingRowHeight(MappingTable t, const DocumentSpec& doc) { return doc.mappingTable(t).rowHeight; }

QString resetQuestion(MappingTable t, const DocumentSpec& doc)
{
    return QString::fromUtf8(doc.mappingTable(t).resetQuestion);
}

// Null for a table that is not a section of the document, as the header and substitution tables
// are.
LedgerTable* ledgerFor(Workspace& ws, MappingTable t)
{
    return ws.document().section(t) ? &ws.ledger(t) : nullptr;
}

// Field i goes to row i + 1, below the titles. The position, default and condition columns stay
// empty, so a fresh section table maps nothing yet.
void setSectionDefaults(StringGrid& grid, const LedgerTable& table)
{
    grid.clearCells();
    grid.setRowCount(table.fieldCount() + 1);
    // ZOiS stands for any section here, since mappingColumns gives them all the same six columns.
    applyColumns(grid, MappingTable::ZOiS);
    for (int i = 0; i < table.fieldCount(); ++i) {
        const FieldDef& f = table.field(i);
        grid.setCell(0, i + 1, f.name);
        grid.setCell(1, i + 1, f.displayLabel());
        grid.setCell(2, i + 1, f.typeText());
    }
}

// The highest mappingRow sets the size, not the number of fields: rows 1, 2 and 5 give a grid of 6
// rows with 3 and 4 left blank.
void setHeaderDefaults(StringGrid& grid, const DocumentSpec& doc)
{
    int rows = 0;
    for (const HeaderFieldSpec& h : doc.header)
        rows = std::max(rows, h.mappingRow);
    grid.clearCells();
    grid.setRowCount(rows + 1);
    applyColumns(grid, MappingTable::NAG);
    for (const HeaderFieldSpec& h : doc.header) {
        if (h.mappingRow <= 0)
            continue;
        grid.setCell(0, h.mappingRow, h.elementName());
        // The row number doubles as the default position, so the field in row 3 reads position 3
        // until the user changes it.
        grid.setCell(1, h.mappingRow, QString::number(h.mappingRow));
    }
}

void setSubstitutionDefaults(StringGrid& grid)
{
    grid.clearCells();
    // 40 numbered rows plus the title row; the loop below relies on this size.
    grid.setRowCount(41);
    applyColumns(grid, MappingTable::DEF);
    for (int k = 1; k <= 40; ++k)
        grid.setCell(0, k, QString::number(k));
}

// Leaves the modified flag alone; startMappingTables and loadSession clear it themselves
// afterwards.
void setMappingDefaults(Workspace& ws, MappingTable t)
{
    StringGrid& grid = ws.mappingTable(t);
    if (ws.document().section(t))
        setSectionDefaults(grid, ws.ledger(t));
    else if (t == MappingTable::NAG)
        setHeaderDefaults(grid, ws.document());
    else
        setSubstitutionDefaults(grid);
}

bool keySetsModified(QChar ch)
{
    const char16_t c = ch.unicode();
    // Just the characters listed count: '7' and '|' give true, ',' gives false.
    return c == u'#' || c == u'(' || c == u')' || c == u'@' || c == u'|' || (c >= u'0' && c <= u'9')
           || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

void noteTypedChar(Workspace& ws, MappingTable t, QChar ch)
{
    if (!ws.modified(t) && keySetsModified(ch))
        ws.setModified(t, true);
}

// The title row is written too. A grid with the rows "A", "B" and "1", "" becomes A 00 B 01 1 00
// 01, so an empty cell still leaves its mark.
QByteArray ccvBytes(const StringGrid& grid, CellBytes form)
{
    std::string out;
    for (int r = 0; r < grid.rowCount(); ++r)
        for (int c = 0; c < grid.colCount(); ++c) {
            if (form == CellBytes::Utf8)
                out += grid.cell(c, r).toStdString();
            else
                cp1250::encodeAppend(grid.cell(c, r), out);
            out.push_back(c + 1 < grid.colCount() ? '\x00' : '\x01');
        }
    return QByteArray(out.data(), static_cast<qsizetype>(out.size()));
}

void loadCcvBytes(StringGrid& grid, QByteArrayView bytes, CellBytes form)
{
    const auto decode = [form](const std::string& b) {
        return form == CellBytes::Utf8 ? QString::fromStdString(b) : cp1250::decode(b);
    };
    // Far beyond any table of the program: such a text is no table of ours, and its grid would
    // cost rows times columns. Counted before the grid is touched, so that it stays as it was.
    constexpr qsizetype kMaxRows = 1000, kMaxCols = 64;
    qsizetype textRows = 0, textCols = 0, cells = 0;
    for (const char b : bytes) {
        if (b == '\x00') {
            // A row mark also ends a cell, so a row with two cell marks and one row mark counts as
            // 3 columns.
            textCols = std::max(textCols, ++cells);
        } else if (b == '\x01') {
            textCols = std::max(textCols, ++cells);
            cells = 0;
            ++textRows;
        }
        // Tested inside the loop, so that counting stops at the first mark over a limit; exactly
        // 1000 rows of 64 columns still pass.
        if (textRows > kMaxRows || textCols > kMaxCols)
            throw TabuloError(QStringLiteral("Tabela ma więcej niż %1 wierszy lub %2 kolumn - nie została wczytana")
                                  .arg(kMaxRows)
                                  .arg(kMaxCols));
    }
    // r is the 1-based row being filled and c the number of cells finished in it, hence the c - 1
    // and r - 1 below. After "a", 00, "b", 01 the cells (0,0) and (1,0) are set, c is 0 again and
    // r is 2.
    int c = 0;
    int r = 1;
    std::string buf;
    auto grow = [&grid](int rows, int cols) {
        if (grid.rowCount() < rows)
            grid.setRowCount(rows);
        if (grid.colCount() < cols)
            grid.setColCount(cols);
    };
    for (const char b : bytes) {
        if (b == '\x00') {
            ++c;
            grow(r, c);
            grid.setCell(c - 1, r - 1, decode(buf));
            buf.clear();
        } else if (b == '\x01') {
            ++c;
            grow(0, c);
            grid.setCell(c - 1, r - 1, decode(buf));
            buf.clear();
            ++r;
            // Makes room for a next row even after the last one; a text of 3 rows in a grid of 3
            // grows it to 4, and the final setRowCount takes that row off again.
            grow(r, 0);
            c = 0;
        } else {
            buf.push_back(b);
        }
    }
    // The row counter ran one ahead; bytes after the last row mark are dropped.
    grid.setRowCount(grid.rowCount() - 1);
}

QString tableText(const StringGrid& grid, CellBytes form)
{
    const QByteArray bytes = ccvBytes(grid, form);
    // 0x00 and 0x01 are never part of a UTF-8 sequence, so the marks survive either decoding.
    QString text = form == CellBytes::Utf8
                       ? QString::fromUtf8(bytes)
                       : cp1250::decode(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    for (QChar& ch : text) {
        if (ch.unicode() == 0)
            ch = QChar(kCellMark);
        else if (ch.unicode() == 1)
            ch = QChar(kRowMark);
    }
    return text;
}

// Reverses tableText. Both refusals, the one here and the size limit in loadCcvBytes, come before
// the grid is touched, so a caller that catches the error still has the former table.
void loadTableText(StringGrid& grid, const QString& text, CellBytes form)
{
    // A settings file cut short (a full disk, an interrupted copy) ends in the middle of a row;
    // that row would become data, so such a text is no table.
    if (!text.isEmpty() && !text.endsWith(QChar(kRowMark)))
        throw TabuloError(kIncompleteTableRow);
    // The marks are replaced before the conversion to UTF-8, because U+0171 would turn into two
    // bytes there, while 0 and 1 stay single bytes.
    if (form == CellBytes::Utf8) {
        QString marked = text;
        for (QChar& ch : marked) {
            if (ch.unicode() == kCellMark)
                ch = QChar(0);
            else if (ch.unicode() == kRowMark)
                ch = QChar(1);
        }
        loadCcvBytes(grid, marked.toUtf8(), form);
        return;
    }
    // Each UTF-16 unit gives exactly one byte, so the buffer has its final size from the start.
    QByteArray bytes(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        bytes[i] = c == kCellMark ? '\x00' : c == kRowMark ? '\x01' : cp1250::encodeChar(c);
    }
    loadCcvBytes(grid, bytes);
}

// Loading and storing both ask here, so that a table is read back in the form it was written in.
CellBytes settingsCellBytes(const Workspace& ws)
{
    return ws.document().textUtf8 ? CellBytes::Utf8 : CellBytes::Windows1250;
}

namespace {

// The columns of the stored marker table: the marker file's, without the reader's own.
const QStringList kStoredMarkerColumns{QStringLiteral("konto"),  QStringLiteral("S_12_1"), QStringLiteral("S_12_2"),
                                       QStringLiteral("S_12_3"), QStringLiteral("S_3"),    QStringLiteral("stan")};

} // namespace

QString markerTableText(const MarkerTable& table)
{
    QString text;
    const auto row = [&](const QStringList& cells) {
        for (qsizetype i = 0; i < cells.size(); ++i) {
            QString cell = cells.at(i);
            // "\r\n" is replaced first, so that it becomes one space and not two.
            cell.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(u'\r', u' ').replace(u'\n', u' ');
            text += cell;
            text += QChar(i + 1 < cells.size() ? kCellMark : kRowMark);
        }
    };
    row(kStoredMarkerColumns);
    // Rows follow table.order; an account listed there without markers gets no row.
    for (const QString& account : table.order)
        if (const AccountMarkers* m = table.find(account))
            row({account, m->s12_1, m->s12_2, m->s12_3, m->s3, m->confirmed ? kMarkerConfirmed : kMarkerProposed});
    return text;
}

// Returns nothing on failure, with the reason in error unless that is null.
std::optional<MarkerTable> loadMarkerTableText(const QString& text, QString* error)
{
    const auto fail = [&](const QString& why) -> std::optional<MarkerTable> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    // Past this test there is at least one row, which rows.front() below needs. The final mark
    // also makes split return an empty last piece, removed next.
    if (!text.endsWith(QChar(kRowMark)))
        return fail(text.isEmpty() ? QStringLiteral("brak tabeli") : kIncompleteTableRow);
    QStringList lines = text.split(QChar(kRowMark));
    lines.removeLast();
    std::vector<QStringList> rows;
    rows.reserve(static_cast<size_t>(lines.size()));
    for (const QString& line : lines)
        rows.push_back(line.split(QChar(kCellMark)));
    // The title row sets the width, and since it is row 0 the number in the message counts data
    // rows from 1: a second data row of 5 cells under 6 titles is reported as row 2.
    const qsizetype columns = rows.front().size();
    for (size_t r = 1; r < rows.size(); ++r)
        if (rows[r].size() != columns)
            return fail(QStringLiteral("wiersz %1 ma %2 kolumn zamiast %3").arg(r).arg(rows[r].size()).arg(columns));
    return markerTableFromRows(rows, error);
}

QString storedMarkerTableFault(const IniFile& ini, const DocumentSpec& doc)
{
    if (!*doc.markerTableKey)
        return {};
    const QString text = namedText(ini, QString::fromLatin1(doc.markerTableKey));
    QString why;
    // A text that is not stored at all is no fault here, unlike in storedTableFault.
    if (text.isEmpty() || loadMarkerTableText(text, &why))
        return {};
    return why;
}

void saveCcv(const StringGrid& grid, const QString& fileName)
{
    QString reason;
    if (!writeFileAtomically(fileName, ccvBytes(grid), &reason))
        throw TabuloError(QStringLiteral("Nie można zapisać pliku \"%1\":\r%2").arg(fileName, reason));
}

void loadCcv(Workspace& ws, MappingTable t, const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw TabuloError(QStringLiteral("Nie można otworzyć pliku \"%1\":\r%2").arg(fileName, file.errorString()));
    const QByteArray bytes = file.readAll();
    // readAll does not report a failure itself and may return part of the file, so the error is
    // checked before the grid is changed.
    if (file.error() != QFileDevice::NoError)
        throw TabuloError(QStringLiteral("Nie można odczytać pliku \"%1\":\r%2").arg(fileName, file.errorString()));
    loadCcvBytes(ws.mappingTable(t), bytes);
    // Without the flag storeMappingTables would skip the table and the loaded file would be lost
    // at the end of the session.
    ws.setModified(t, true);
}

bool resetMappingTable(Workspace& ws, MappingTable t, Prompter& prompter)
{
    if (!prompter.question(kResetTitle, resetQuestion(t, ws.document())))
        return false;
    setMappingDefaults(ws, t);
    return true;
}

// Every table gets its defaults before any text is read, so one with an empty or refused text
// simply keeps them.
void startMappingTables(Workspace& ws, const IniFile& ini, QStringList* problems)
{
    for (const MappingTableSpec& m : ws.document().mappingTables) {
        setMappingDefaults(ws, m.table);
        ws.setModified(m.table, false);
    }
    for (const MappingTableSpec& m : ws.document().mappingTables) {
        const QString key = QString::fromLatin1(m.key);
        const QString text = namedText(ini, key);
        if (text.isEmpty())
            continue;
        try {
            // The flag stays clear after loading, as grid and settings agree. After a refusal it
            // stays clear too, so the stored text is not overwritten unless something sets the
            // flag later.
            loadTableText(ws.mappingTable(m.table), text, settingsCellBytes(ws));
        } catch (const TabuloError& e) {
            if (problems)
                problems->push_back(QStringLiteral("Ustawienia %1: %2").arg(key, e.message()));
        }
    }
    ws.markers = MarkerTable{};
    ws.markersModified = false;
    if (const QString key = QString::fromLatin1(ws.document().markerTableKey); !key.isEmpty()) {
        const QString text = namedText(ini, key);
        QString why;
        // Leaves the whole method, so a step added after the markers would not run for a workspace
        // without stored ones.
        if (text.isEmpty())
            return;
        if (std::optional<MarkerTable> markers = loadMarkerTableText(text, &why))
            ws.markers = std::move(*markers);
        else if (problems)
            problems->push_back(QStringLiteral("Ustawienia %1: %2").arg(key, why));
    }
}

// Checks the stored text alone, without a grid or workspace, and returns the first fault found or
// an empty string.
QString storedTableFault(const IniFile& ini, MappingTable t)
{
    const QString text = namedText(ini, mappingTableKey(t));
    if (text.isEmpty())
        return QStringLiteral("brak tabeli");
    // The stored form: each row, the title row first, ends with a row mark; its cells are
    // separated by cell marks.
    const QStringList rows = text.split(QChar(kRowMark));
    if (!rows.last().isEmpty())
        return kIncompleteTableRow;
    // The title row and the empty piece after the last mark already make 2, so fewer than 3 means
    // no data row.
    if (rows.size() < 3)
        return QStringLiteral("brak wierszy");
    const auto cells = static_cast<qsizetype>(mappingColumns(t).size());
    for (qsizetype r = 0; r + 1 < rows.size(); ++r)
        if (const qsizetype n = rows[r].count(QChar(kCellMark)) + 1; n != cells)
            return QStringLiteral("wiersz %1 ma %2 kolumn zamiast %3").arg(r).arg(n).arg(cells);
    return {};
}

void storeMappingTables(Workspace& ws, IniFile& ini)
{
    for (const MappingTableSpec& m : ws.document().mappingTables) {
        const MappingTable t = m.table;
        if (!ws.modified(t))
            continue;
        setNamedText(ini, QString::fromLatin1(m.key), tableText(ws.mappingTable(t), settingsCellBytes(ws)));
        // Cleared once written, so a second call writes nothing until the table changes again.
        ws.setModified(t, false);
    }
    if (*ws.document().markerTableKey && ws.markersModified) {
        // With no accounts left an empty text is stored instead of a lone title row;
        // startMappingTables reads that as no markers.
        setNamedText(ini, QString::fromLatin1(ws.document().markerTableKey),
                     ws.markers.order.isEmpty() ? QString() : markerTableText(ws.markers));
        ws.markersModified = false;
    }
}

} // namespace tabulo
