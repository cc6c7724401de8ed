/*
 * Drives the window's configuration pages and the mapping grids on them with key events and
 * clicks, and checks that the widgets, the workspace behind them and the files written from it
 * agree. gridOf brings a table's page to the front and finds its grid, typeIntoCell types into it,
 * and cells copies a whole table for comparison. Each test opens its own window through a
 * WindowFixture. The fixture's file names and the prompter's answers have to be in place before
 * the click that asks for them.
 */
#include "core/codepage.h"
#include "import/mappingtables.h"
#include "ui/configtabs.h"
#include "ui/ledgermodel.h"
#include "ui/ledgertab.h"
#include "ui/mainwindow.h"
#include "ui/mappinggrid.h"
#include "ui/pagecontrol.h"
#include "uitest.h"
#include "windowfixture.h"
#include "testfiles.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableView>
#include <QToolButton>

using namespace tabulo;

// Lets a test data column hold a MappingTable. The macro has to stand at global scope and ahead of
// the first addColumn or QFETCH of the type, hence the qualified name.
Q_DECLARE_METATYPE(tabulo::MappingTable)

namespace {

// The page that holds each table's grid.
QString pageOf(MappingTable t)
{
    switch (t) {
    case MappingTable::NAG:
        return QStringLiteral("ts_Konfigurator");
    case MappingTable::ZOiS:
        return QStringLiteral("ts_imp_ZOiS");
    case MappingTable::DZ:
        return QStringLiteral("ts_imp_DZ");
    case MappingTable::KZ:
        return QStringLiteral("ts_Imp_KZ");
    case MappingTable::DEF:
        return QStringLiteral("ts_Config");
    case MappingTable::KON: // JPK_KR_PD's counterparties: a window on JPK_KR_PD settings
        return QStringLiteral("ts_imp_KON");
    }
    // A table without a case gets an empty page name. As the switch has no default label, a
    // compiler can warn when a new value is not handled.
    return {};
}

// Changes the window's current page as a side effect, which the typing needs: a grid on a hidden
// page cannot take the focus. The page has to exist in this window, so KON needs a window on
// JPK_KR_PD settings. A page without the grid gives null.
QTableView* gridOf(ui::MainWindow& w, MappingTable t)
{
    w.pages()->setCurrentPage(pageOf(t));
    return w.pages()->page(pageOf(t))->findChild<QTableView*>(ui::MappingGrid::gridName(t));
}

// The cells of a grid, row by row, for comparing whole tables.
QList<QStringList> cells(const StringGrid& g)
{
    // The result is a copy that includes the title row, so it keeps the old values when the table
    // is edited, reset or loaded later.
    QList<QStringList> out;
    for (int r = 0; r < g.rowCount(); ++r) {
        QStringList row;
        // cell() takes the column first, while the model's index() takes the row first.
        for (int c = 0; c < g.colCount(); ++c)
            row << g.cell(c, r);
        out << row;
    }
    return out;
}

// Types into the grid as a person does: the first key starts editing the current cell, the next
// ones reach its editor; Return ends the editing.
void typeIntoCell(QTableView* view, const QModelIndex& index, const QString& text, bool commit = true)
{
    view->setFocus();
    view->setCurrentIndex(index);
    for (const QChar c : text) {
        // The editor is looked up anew for each character. With "9x" there is no editor at first,
        // so the view gets the 9 and opens one, and the x goes to that editor. On a cell that
        // refuses edits each key goes to the view.
        QWidget* editor = view->indexWidget(view->currentIndex());
        QWidget* target = editor ? editor : view;
        // Key code 0 with the character as the event's text: the editor inserts the text, so
        // letters such as ą need no key code of their own.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(target, &release);
    }
    // With commit false the editor stays open, for a test that leaves it by another key. On a cell
    // that refused the edit there is no editor and nothing to end.
    if (commit)
        if (QWidget* editor = view->indexWidget(view->currentIndex())) {
            QTest::keyClick(editor, Qt::Key_Return);
            QCoreApplication::processEvents(); // the delegate commits on the next turn of the loop
        }
}

// Looks the name up in column 0. Row 0 holds the titles and is left out, so a found row is at
// least 1; -1 means that no row has the name.
int rowNamed(const StringGrid& g, const QString& name)
{
    for (int r = 1; r < g.rowCount(); ++r)
        if (g.cell(0, r) == name)
            return r;
    return -1;
}

} // namespace

// QtTest pairs a slot with the one of the same name ending in _data and runs the test once for
// each row added there. A renamed test has to take its data slot along.
class ConfigTabsTest : public QObject
{
    Q_OBJECT
private slots:
    void pagesHoldTheirControls();
    void fixedCellsCannotBeEdited_data();
    void fixedCellsCannotBeEdited();
    void typingMarksTheTableForTheSettings_data();
    void typingMarksTheTableForTheSettings();
    void tabGoesToTheNextEditableCell();
    void resetButtons_data();
    void resetButtons();
    void ccvSaveAndLoad_data();
    void ccvSaveAndLoad();
    void ccvFailuresAreReported();
    void cellMarks_data();
    void cellMarks();
    void restoreSelectsAndRulesFollow_data();
    void restoreSelectsAndRulesFollow();
    void browseFillsTheFileName();
    void personMovesKodKontaToAnotherColumn();
};

// Every named control of the configuration sits on its page, with its tool tip; the drop-down
// lists have the items the workspace counts; the help text is the fifty lines, unwrapped.
void ConfigTabsTest::pagesHoldTheirControls()
{
    WindowFixture f;
    ui::MainWindow& w = *f.window;
    const struct
    {
        const char* page;
        const char* names;
    } pages[] = {
        {"ts_Konfigurator",
         "chb_wyroznik edx_Wyroznik rb_nag_WspolnyPlik rb_nag_OsobnyPlik rb_sp_BrakPliku edx_Nag_Start edx_Nag_Koniec "
         "rb_nag_wiersz rb_nag_kolumny chb_nag_OdDrugiegoWiersza SG_NAG b_New_NAG b_Save_NAG b_Load_NAG"},
        {"ts_imp_ZOiS", "rb_ZOiS_WspolnyPlik rb_ZOiS_OsobnyPlik edx_ZOiS_start edx_ZOiS_koniec rb_ZOiS_wiersze "
                        "rb_ZOiS_kolumny chb_ZOiS_OdDrugiegoWiersza chb_ZOiS_append tab_ZOiS b_New_ZOiS b_save_ZOiS "
                        "b_Load_ZOiS"},
        {"ts_imp_DZ", "rb_DZ_WspolnyPlik rb_DZ_OsobnyPlik edx_DZ_start edx_DZ_koniec rb_DZ_wiersze rb_DZ_kolumny "
                      "chb_DZ_OdDrugiegoWiersza chb_DZ_append tab_DZ b_New_DZ b_Save_DZ b_Load_DZ"},
        {"ts_Imp_KZ", "rb_KZ_WspolnyPlik rb_KZ_OsobnyPlik edx_KZ_start edx_KZ_koniec rb_KZ_wiersze rb_KZ_kolumny "
                      "chb_KZ_OdDrugiegoWiersza chb_KZ_append tab_KZ b_New_KZ b_Save_KZ b_Load_KZ"},
        {"ts_Config", "cb_separator cb_koma cb_data cb_PL edx_TRUE edx_FALSE chb_FloatZeroExNull chb_zaslon Label_cnf "
                      "gb_Exe chb_Imp_Application fn_Imp_Aplikacja fn_Imp_PlikWymiany e_Params SG_DEFAULT b_New_DEF"},
    };
    for (const auto& p : pages) {
        // The controls are looked up from their page, not from the window, so one that was moved
        // to another page fails here although it still exists.
        QWidget* page = w.pages()->page(QString::fromLatin1(p.page));
        QVERIFY2(page, p.page);
        for (const QString& name : QString::fromLatin1(p.names).split(u' ')) {
            auto* widget = page->findChild<QWidget*>(name);
            QVERIFY2(widget, qPrintable(name));
            // A tool tip is demanded only of names for which the workspace has a control kind; the
            // others just have to be there.
            if (w.workspace().controlKind(name))
                QVERIFY2(!widget->toolTip().isEmpty(), qPrintable(name));
        }
    }

    const struct
    {
        const char* name;
        const char* caption;
    } captions[] = {
        {"rb_nag_WspolnyPlik", "Wspólny plik (wszystkie dane)"},
        {"rb_ZOiS_WspolnyPlik", "Wspólny plik z nagłówkiem"},
        {"rb_DZ_WspolnyPlik", "Wspólny plik z nagłówkiem"},
        {"rb_KZ_WspolnyPlik", "Wspólny plik z nagłówkiem i zakupami"},
        {"rb_KZ_OsobnyPlik", "Import z osobnego pliku"},
        {"rb_DZ_kolumny", "układ kolumn (pola w kolejnych wierszach)"},
        {"chb_KZ_append", "dołącz importowane dokumenty do listy"},
        {"chb_FloatZeroExNull", "Float = 0.00  ustaw  <null>"},
        {"chb_zaslon", "zasłoń zakładki konfiguracji"},
        {"b_New_NAG", "Domyślne"},
        {"b_New_DZ", "Nowy wzorzec"},
        {"b_save_ZOiS", "Zachowaj"},
        {"b_Load_KZ", "Wczytaj"},
        {"b_New_DEF", "Wyczyść"},
    };
    for (const auto& c : captions) {
        auto* b = w.findChild<QAbstractButton*>(QString::fromLatin1(c.name));
        QVERIFY2(b, c.name);
        // The captions hold Polish letters and are decoded as UTF-8; the object names are plain
        // ASCII, for which Latin-1 will do.
        QCOMPARE(b->text(), QString::fromUtf8(c.caption));
    }
    // The substitution table has no file commands.
    QVERIFY(!w.findChild<QWidget*>("b_Save_DEF") && !w.findChild<QWidget*>("b_Load_DEF"));
    // Section layouts are read row by row only.
    QVERIFY(!w.findChild<QRadioButton*>("rb_ZOiS_kolumny")->isEnabled());
    QVERIFY(w.findChild<QRadioButton*>("rb_nag_kolumny")->isEnabled());

    for (const char* combo : {"cb_separator", "cb_koma", "cb_data", "cb_PL"}) {
        auto* c = w.findChild<QComboBox*>(combo);
        QVERIFY2(c, combo);
        // A choice is stored as an index, as in cb_koma_ItemIndex, so the list in the widget and
        // the workspace's count of it have to agree.
        QCOMPARE(c->count(), w.workspace().controlItemCount(QString::fromLatin1(combo)));
        QVERIFY(!c->isEditable());
    }
    QCOMPARE(w.findChild<QComboBox*>("cb_PL")->itemText(1), QStringLiteral("UFT-8"));
    QCOMPARE(w.findChild<QLineEdit*>("e_Params")->text(), QStringLiteral("-JPK_KR -od:%0:s -do:%1:s -plik:%2:s"));

    auto* help = w.pages()->page("ts_Config")->findChild<QPlainTextEdit*>();
    QVERIFY(help);
    QVERIFY(help->isReadOnly());
    QCOMPARE(help->lineWrapMode(), QPlainTextEdit::NoWrap);
    // A font of fixed pitch is asked for: whichever the system gives for it.
    QCOMPARE(help->font().styleHint(), QFont::TypeWriter);
    // The font holds a list of families, so the system's one has to be among them, not the only
    // one.
    QVERIFY(help->font().families().contains(QFontDatabase::systemFont(QFontDatabase::FixedFont).family()));
    const QStringList lines = help->toPlainText().split(u'\n');
    // A line break after the last line would already give 51 entries, so the text has to end
    // without one.
    QCOMPARE(lines.size(), 50);
    QCOMPARE(lines.first(), QStringLiteral("Objaśnienie do Tabel Połączeń:"));
    QCOMPARE(lines.at(4), QStringLiteral("  - pozostawinie pustego pola lub wpisanie cyfry 0 - znaczy się nie ma skąd "));
    QCOMPARE(lines.last(), QStringLiteral("Uwaga - wielkość liter ma znaczenie."));
}

void ConfigTabsTest::fixedCellsCannotBeEdited_data()
{
    QTest::addColumn<MappingTable>("table");
    // The number of leading columns that refuse edits, and thus also the index of the first
    // editable one: with 3, columns 0 to 2 are fixed and column 3 takes text.
    QTest::addColumn<int>("fixedCols");
    QTest::newRow("NAG") << MappingTable::NAG << 1;
    QTest::newRow("ZOiS") << MappingTable::ZOiS << 3;
    QTest::newRow("DZ") << MappingTable::DZ << 3;
    QTest::newRow("KZ") << MappingTable::KZ << 3;
    QTest::newRow("DEF") << MappingTable::DEF << 1;
}

// The title row and the fixed columns refuse edits from the keyboard and through the model; the
// first editable cell takes them.
void ConfigTabsTest::fixedCellsCannotBeEdited()
{
    QFETCH(MappingTable, table);
    QFETCH(int, fixedCols);
    WindowFixture f;
    ui::MainWindow& w = *f.window;
    QVERIFY(f.show());
    QTableView* view = gridOf(w, table);
    QVERIFY(view);
    // Watches the model until the test ends and turns a breach of the item model rules, such as a
    // wrong signal or index, into a test failure.
    QAbstractItemModelTester tester(view->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    // A reference, so that later reads see what the typing changed; the state to compare with is
    // copied into "before".
    const StringGrid& grid = w.workspace().mappingTable(table);
    QCOMPARE(view->model()->rowCount(), grid.rowCount());
    // The mapping tables show one more column, "wartość z pliku", that no one edits.
    const int shown = grid.colCount() + (table == MappingTable::DEF ? 0 : 1);
    QCOMPARE(view->model()->columnCount(), shown);
    // Column colCount() lies just past the table's own columns. It exists in the model only, so
    // the loops over the grid below stop before it.
    if (shown > grid.colCount())
        QVERIFY(!(view->model()->index(1, grid.colCount()).flags() & Qt::ItemIsEditable));
    for (int c = 0; c < grid.colCount(); ++c) {
        QVERIFY(!(view->model()->index(0, c).flags() & Qt::ItemIsEditable));
        QCOMPARE(view->model()->index(0, c).data().toString(), grid.cell(c, 0));
    }
    for (int c = 0; c < grid.colCount(); ++c)
        QCOMPARE(bool(view->model()->index(1, c).flags() & Qt::ItemIsEditable), c >= fixedCols);

    const QList<QStringList> before = cells(grid);
    // One cell of the title row above an editable column and one cell of the last fixed column in
    // an ordinary row. With 3 fixed columns these are row 0, column 3 and row 2, column 2, so each
    // is refused for one reason alone.
    for (const QModelIndex& fixed : {view->model()->index(0, fixedCols), view->model()->index(2, fixedCols - 1)}) {
        typeIntoCell(view, fixed, QStringLiteral("9x"));
        QVERIFY(!view->indexWidget(fixed)); // no editor opened
        // The model is asked directly too, because a view that opens no editor does not show that
        // the model itself would refuse.
        QVERIFY(!view->model()->setData(fixed, QStringLiteral("9x")));
    }
    QCOMPARE(cells(grid), before);
    QVERIFY(!w.workspace().modified(table));

    // The same text in the cell right beside the refused one is accepted, which shows that the
    // typing itself works and the refusals above were real.
    typeIntoCell(view, view->model()->index(2, fixedCols), QStringLiteral("9x"));
    QCOMPARE(grid.cell(fixedCols, 2), QStringLiteral("9x"));
}

void ConfigTabsTest::typingMarksTheTableForTheSettings_data()
{
    QTest::addColumn<MappingTable>("table");
    QTest::addColumn<int>("col");
    QTest::addColumn<QString>("typed");
    // Whether the typed text should mark the table as modified, and so have it saved.
    QTest::addColumn<bool>("marks");
    QTest::newRow("ZOiS position") << MappingTable::ZOiS << 3 << "7" << true;
    QTest::newRow("DZ condition") << MappingTable::DZ << 5 << "@IF(2|x)" << true;
    QTest::newRow("KZ default") << MappingTable::KZ << 4 << "PLN" << true;
    QTest::newRow("NAG position") << MappingTable::NAG << 1 << "21" << true;
    QTest::newRow("DEF text") << MappingTable::DEF << 1 << "Faktura" << true;
    // These two texts consist only of characters that do not mark: dash, blank, point, comma,
    // colon and Polish letters. One character that does is enough, as the single "7" above shows.
    QTest::newRow("ZOiS dash and blanks") << MappingTable::ZOiS << 4 << "- .,:" << false;
    QTest::newRow("DEF Polish letters") << MappingTable::DEF << 1 << "ąę ść" << false;
}

// A character of the key rule marks the table, the close writes it under its name, the next
// start shows it; other characters change the cell but leave the table unmarked and unsaved.
void ConfigTabsTest::typingMarksTheTableForTheSettings()
{
    QFETCH(MappingTable, table);
    QFETCH(int, col);
    QFETCH(QString, typed);
    QFETCH(bool, marks);
    WindowFixture f;
    {
        // This reference is confined to the block, because the window is opened a second time
        // below and has to be fetched from the fixture again.
        ui::MainWindow& w = *f.window;
        QVERIFY(f.show());
        QTableView* view = gridOf(w, table);
        typeIntoCell(view, view->model()->index(1, col), typed);
        QCOMPARE(w.workspace().mappingTable(table).cell(col, 1), typed);
        QCOMPARE(w.workspace().modified(table), marks);
        // A mark on another table would make the close save a table that nobody touched.
        for (MappingTable other : kMappingTables)
            if (other != table)
                QVERIFY(!w.workspace().modified(other));
        // The settings are written by the close, so the file can be read only after it.
        QVERIFY(w.close());
    }
    const QString text = decodeText(readFile(f.settingsPath), TextEncoding::Windows1250);
    // The line break before and the "=" after tie the search to a whole key at the start of a
    // line; a longer key containing this name does not match.
    const QString key = QStringLiteral("\n") + mappingTableKey(table) + u'=';
    QCOMPARE(text.contains(key), marks);

    f.open();
    QVERIFY(f.show());
    const StringGrid& again = f.window->workspace().mappingTable(table);
    // The fixture began without settings, so the cell was empty. Text that set no mark was not
    // saved, and the second window shows the empty cell again.
    QCOMPARE(again.cell(col, 1), marks ? typed : QString());
    QCOMPARE(gridOf(*f.window, table)->model()->index(1, col).data().toString(), again.cell(col, 1));
}

// Tab and Shift+Tab walk the editable cells only, also out of an open editor.
void ConfigTabsTest::tabGoesToTheNextEditableCell()
{
    WindowFixture f;
    ui::MainWindow& w = *f.window;
    QVERIFY(f.show());
    const struct
    {
        MappingTable table;
        int fromRow, fromCol;
        QList<QPoint> walk; // (col, row) after each Tab
    } cases[] = {
        {MappingTable::ZOiS, 1, 3, {{4, 1}, {5, 1}, {3, 2}, {4, 2}}},
        {MappingTable::NAG, 1, 1, {{2, 1}, {1, 2}, {2, 2}}},
        {MappingTable::DEF, 1, 1, {{1, 2}, {1, 3}}},
    };
    // In ZOiS columns 3 to 5 are editable. From column 5 of row 1, Tab passes over the value
    // column at the end and the fixed columns 0 to 2 of row 2, and lands on column 3.
    for (const auto& c : cases) {
        QTableView* view = gridOf(w, c.table);
        view->setFocus();
        view->setCurrentIndex(view->model()->index(c.fromRow, c.fromCol));
        for (const QPoint& p : c.walk) {
            QTest::keyClick(view, Qt::Key_Tab);
            // The points hold (column, row) while index() wants the row first, hence y before x.
            QCOMPARE(view->currentIndex(), view->model()->index(p.y(), p.x()));
        }
        // The current cell is the last point of the walk, so the way back begins one before it.
        // For a walk of 4 points i runs 2, 1, 0 and then -1, which stands for the starting cell.
        // The index type has to be signed for that.
        for (qsizetype i = c.walk.size() - 2; i >= -1; --i) {
            QTest::keyClick(view, Qt::Key_Backtab, Qt::ShiftModifier);
            const QPoint p = i >= 0 ? c.walk.at(i) : QPoint(c.fromCol, c.fromRow);
            QCOMPARE(view->currentIndex(), view->model()->index(p.y(), p.x()));
        }
    }

    // Typing, then Tab: the text is kept and the next cell is current.
    QTableView* view = gridOf(w, MappingTable::ZOiS);
    typeIntoCell(view, view->model()->index(2, 3), QStringLiteral("12"), false);
    QWidget* editor = view->indexWidget(view->model()->index(2, 3));
    QVERIFY(editor);
    // The key goes to the open editor, not to the view: leaving the editor has to store its text
    // and move on in one step.
    QTest::keyClick(editor, Qt::Key_Tab);
    // Column 3, row 2 here is the same cell as index(2, 3) above.
    QCOMPARE(w.workspace().mappingTable(MappingTable::ZOiS).cell(3, 2), QStringLiteral("12"));
    QCOMPARE(view->currentIndex(), view->model()->index(2, 4));
}

void ConfigTabsTest::resetButtons_data()
{
    QTest::addColumn<MappingTable>("table");
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("yes");
    const struct
    {
        MappingTable t;
        const char* button;
    } buttons[] = {{MappingTable::NAG, "b_New_NAG"},
                   {MappingTable::ZOiS, "b_New_ZOiS"},
                   {MappingTable::DZ, "b_New_DZ"},
                   {MappingTable::KZ, "b_New_KZ"},
                   {MappingTable::DEF, "b_New_DEF"}};
    // Five buttons with two answers each give ten rows, named like "b_New_NAG Yes".
    for (const auto& b : buttons)
        for (const bool yes : {true, false})
            QTest::addRow("%s %s", b.button, yes ? "Yes" : "No") << b.t << QString::fromLatin1(b.button) << yes;
}

// The reset asks the table's question; Yes brings back the designed table, No changes nothing,
// neither marks the table.
void ConfigTabsTest::resetButtons()
{
    QFETCH(MappingTable, table);
    QFETCH(QString, button);
    QFETCH(bool, yes);
    WindowFixture f({}, readFile(kKr1ExampleSettings));
    ui::MainWindow& w = *f.window;
    QVERIFY(f.show());
    QTableView* view = gridOf(w, table);
    typeIntoCell(view, view->model()->index(2, 1), QStringLiteral("zmiana"));
    // Clears a mark the typing may have set, so that a mark found after the click can only come
    // from the reset.
    w.workspace().setModified(table, false);
    const QList<QStringList> before = cells(w.workspace().mappingTable(table));
    // A fresh workspace filled with the defaults serves as the yardstick, so the designed tables
    // need not be written out here.
    Workspace designed;
    setMappingDefaults(designed, table);

    // The question is asked and answered inside click(), so the answer has to be waiting
    // beforehand.
    f.prompter.answers = {yes};
    w.findChild<QPushButton*>(button)->click();
    QCOMPARE(f.prompter.entries.size(), size_t(1));
    QCOMPARE(f.prompter.entries[0].kind, RecordingPrompter::Kind::Question);
    QCOMPARE(f.prompter.entries[0].title, QStringLiteral("Nowy wzorzec"));
    QCOMPARE(f.prompter.entries[0].text, resetQuestion(table));
    const QList<QStringList> after = cells(w.workspace().mappingTable(table));
    QCOMPARE(after, yes ? cells(designed.mappingTable(table)) : before);
    QVERIFY(!w.workspace().modified(table));
    // The view's model has to follow the replaced table as well; a check of the workspace alone
    // would miss a grid that still shows the old rows.
    QCOMPARE(view->model()->rowCount(), int(after.size()));
    QCOMPARE(view->model()->index(2, 1).data().toString(), after.at(2).at(1));
}

void ConfigTabsTest::ccvSaveAndLoad_data()
{
    QTest::addColumn<MappingTable>("table");
    // This save button is spelled with a small s, unlike the others. Object names are matched with
    // case, so the rows carry the full names and do not build them from the table's name.
    QTest::addColumn<QString>("save");
    QTest::addColumn<QString>("load");
    QTest::addColumn<QString>("reset");
    QTest::newRow("NAG") << MappingTable::NAG << "b_Save_NAG" << "b_Load_NAG" << "b_New_NAG";
    QTest::newRow("ZOiS") << MappingTable::ZOiS << "b_save_ZOiS" << "b_Load_ZOiS" << "b_New_ZOiS";
    QTest::newRow("DZ") << MappingTable::DZ << "b_Save_DZ" << "b_Load_DZ" << "b_New_DZ";
    QTest::newRow("KZ") << MappingTable::KZ << "b_Save_KZ" << "b_Load_KZ" << "b_New_KZ";
}

// A table saved through the save dialog and loaded back through the open dialog comes back the
// same, and the load marks it for the settings.
void ConfigTabsTest::ccvSaveAndLoad()
{
    QFETCH(MappingTable, table);
    QFETCH(QString, save);
    QFETCH(QString, load);
    QFETCH(QString, reset);
    WindowFixture f({}, readFile(kKr1ExampleSettings));
    ui::MainWindow& w = *f.window;
    QVERIFY(f.show());
    QTableView* view = gridOf(w, table);
    // Taken from the table, not from the model, whose own last column is the additional one that
    // cannot be edited.
    const int last = w.workspace().mappingTable(table).colCount() - 1; // the table's last column
    // Letters outside ASCII, so that a mismatch between the encodings used for saving and loading
    // would show.
    typeIntoCell(view, view->model()->index(3, last), QStringLiteral("Zażółć"));
    // Saving must leave the mark unset and loading must set it; both can be seen only from a
    // cleared mark.
    w.workspace().setModified(table, false);
    // Stays bound to the workspace's table through the reset and the load, so each cells(grid)
    // below reads the current state, while "saved" keeps the old one.
    const StringGrid& grid = w.workspace().mappingTable(table);
    const QList<QStringList> saved = cells(grid);

    const QString file = f.dir.filePath(QStringLiteral("tabela.ccv"));
    f.answers = {file};
    w.findChild<QPushButton*>(save)->click();
    QCOMPARE(f.requests.size(), size_t(1));
    QCOMPARE(f.requests[0].mode, ui::FileRequest::Mode::Save);
    QCOMPARE(f.requests[0].title, kCcvSaveTitle);
    QCOMPARE(f.requests[0].filter, kCcvFilter);
    QCOMPARE(f.requests[0].defaultSuffix, kCcvDefaultExt);
    QVERIFY(f.requests[0].initial.isEmpty());
    QCOMPARE(readFile(file), ccvBytes(grid));
    QVERIFY(!w.workspace().modified(table));

    f.prompter.answers = {true};
    w.findChild<QPushButton*>(reset)->click();
    // Without a real change here, the comparison after the load would pass even if loading did
    // nothing.
    QVERIFY(cells(grid) != saved);

    f.answers = {file};
    w.findChild<QPushButton*>(load)->click();
    QCOMPARE(f.requests.size(), size_t(2));
    QCOMPARE(f.requests[1].mode, ui::FileRequest::Mode::Open);
    QCOMPARE(f.requests[1].title, kCcvLoadTitle);
    QCOMPARE(f.requests[1].filter, kCcvFilter);
    QCOMPARE(cells(grid), saved);
    QVERIFY(w.workspace().modified(table));
    QCOMPARE(view->model()->index(3, last).data().toString(), QStringLiteral("Zażółć"));
    QVERIFY(f.prompter.entries.size() == 1); // the reset's question only
}

// A file that cannot be written or read is reported; a cancelled dialog does nothing.
void ConfigTabsTest::ccvFailuresAreReported()
{
    WindowFixture f;
    ui::MainWindow& w = *f.window;
    QVERIFY(f.show());
    // Called only to bring the ZOiS page to the front; the returned grid is not needed.
    gridOf(w, MappingTable::ZOiS);
    const QList<QStringList> before = cells(w.workspace().mappingTable(MappingTable::ZOiS));

    // An empty name stands for a cancelled dialog.
    f.answers = {QString()};
    w.findChild<QPushButton*>("b_Load_ZOiS")->click();
    QVERIFY(f.prompter.entries.empty());

    // The folder "brak" is not created, so the file cannot be created in it either.
    f.answers = {f.dir.filePath(QStringLiteral("brak/tabela.ccv"))};
    w.findChild<QPushButton*>("b_save_ZOiS")->click();
    QCOMPARE(f.prompter.entries.size(), size_t(1));
    QCOMPARE(f.prompter.entries[0].kind, RecordingPrompter::Kind::Error);
    QVERIFY(!f.prompter.entries[0].text.isEmpty());

    f.answers = {f.dir.filePath(QStringLiteral("nie_ma.ccv"))};
    w.findChild<QPushButton*>("b_Load_ZOiS")->click();
    QCOMPARE(f.prompter.entries.size(), size_t(2));
    QCOMPARE(f.prompter.entries[1].kind, RecordingPrompter::Kind::Error);
    // A failed load must leave the table as it was and unmarked, so nothing half read can reach
    // the settings.
    QCOMPARE(cells(w.workspace().mappingTable(MappingTable::ZOiS)), before);
    QVERIFY(!w.workspace().modified(MappingTable::ZOiS));
}

void ConfigTabsTest::cellMarks_data()
{
    QTest::addColumn<MappingTable>("table");
    // In ZOiS, DZ, KZ and KON column 3 holds the position, 4 the default and 5 the condition. In
    // NAG the position is in column 1 and the default in column 2.
    QTest::addColumn<int>("col");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message"); // empty: no mark
    QTest::newRow("condition without action end") << MappingTable::ZOiS << 5 << "@IF(3|P|DEF" << "warunku IF";
    QTest::newRow("condition without field") << MappingTable::DZ << 5 << "@IF(x|P)" << "warunku IF";
    QTest::newRow("condition") << MappingTable::ZOiS << 5 << "@IF(3|P|DEF)" << "";
    QTest::newRow("negated condition") << MappingTable::KZ << 5 << "@IFN(6|EUR|IGNORE)" << "";
    QTest::newRow("default without paren") << MappingTable::KZ << 4 << "Adres #(@11" << "warunku DEF";
    QTest::newRow("default") << MappingTable::KZ << 4 << "Adres #(@11), ulica #(@12)" << "";
    QTest::newRow("position not a number") << MappingTable::ZOiS << 3 << "1a" << "#pozycji";
    QTest::newRow("position") << MappingTable::ZOiS << 3 << "12" << "";
    QTest::newRow("header position") << MappingTable::NAG << 1 << "drugi" << "#pozycji";
    // An unclosed "#(@" is marked in the default column of KZ and KON but accepted here.
    QTest::newRow("header default is plain text") << MappingTable::NAG << 2 << "#(@3" << "";
    QTest::newRow("counterparty position") << MappingTable::KON << 3 << "x1" << "#pozycji";
    QTest::newRow("counterparty condition") << MappingTable::KON << 5 << "@IF(1|PL" << "warunku IF";
    QTest::newRow("counterparty default") << MappingTable::KON << 4 << "#(@2" << "warunku DEF";
}

// A cell the import would reject is red with the reason, and clean again once mended.
void ConfigTabsTest::cellMarks()
{
    QFETCH(MappingTable, table);
    QFETCH(int, col);
    QFETCH(QString, text);
    QFETCH(QString, message);
    // The counterparties' table is JPK_KR_PD's: the window on its settings shows it.
    WindowFixture f({}, table == MappingTable::KON
                            ? readFile(QStringLiteral(TABULO_SOURCE_DIR "/examples/JPK_KR_PD_Ustawienia.ini"))
                            : QByteArray());
    ui::MainWindow& w = *f.window;
    QVERIFY(f.show());
    QTableView* view = gridOf(w, table);
    QVERIFY(view);
    QAbstractItemModel* model = view->model();
    const QModelIndex cell = model->index(2, col);
    // The cell has to start without a mark, or finding one later would prove nothing.
    QVERIFY(!model->data(cell, Qt::BackgroundRole).isValid());
    // Created before the typing, since a spy records only signals sent during its lifetime. A view
    // learns of the change through this signal.
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);

    typeIntoCell(view, cell, text);
    QCOMPARE(model->data(cell).toString(), text);
    QVERIFY(!changed.isEmpty());
    const QVariant background = model->data(cell, Qt::BackgroundRole);
    const QString tip = model->data(cell, Qt::ToolTipRole).toString();
    // Accepted text must leave neither colour nor tip, and there is nothing to mend, so these rows
    // end here.
    if (message.isEmpty()) {
        QVERIFY(!background.isValid());
        QVERIFY(tip.isEmpty());
        return;
    }
    QVERIFY(background.isValid());
    const QColor red = background.value<QBrush>().color();
    // Tested as a range, with red above 200 and green and blue below 200, so the shade may change
    // a little without breaking the test.
    QVERIFY(red.red() > 200 && red.green() < 200 && red.blue() < 200);
    QVERIFY2(tip.contains(message), qPrintable(tip));
    QVERIFY2(tip.contains(text), qPrintable(tip));
    // Its neighbours are not marked.
    QVERIFY(!model->data(model->index(1, col), Qt::BackgroundRole).isValid());

    // Mended: the empty cell is always acceptable.
    view->setCurrentIndex(cell);
    // typeIntoCell cannot empty a cell, as an empty text sends no key. F2 opens the editor on the
    // present text, which is then selected and deleted.
    QTest::keyClick(view, Qt::Key_F2);
    QWidget* editor = view->indexWidget(cell);
    QVERIFY(editor);
    auto* line = qobject_cast<QLineEdit*>(editor);
    QVERIFY(line);
    line->selectAll();
    QTest::keyClick(line, Qt::Key_Backspace);
    QTest::keyClick(line, Qt::Key_Return);
    QCoreApplication::processEvents();
    QCOMPARE(model->data(cell).toString(), QString());
    QVERIFY(!model->data(cell, Qt::BackgroundRole).isValid());
    QVERIFY(model->data(cell, Qt::ToolTipRole).toString().isEmpty());
}

void ConfigTabsTest::restoreSelectsAndRulesFollow_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QString>("expected"); // name=C/U (checked/unchecked) E/D (enabled/disabled) or #index
    QTest::newRow("ZOiS from its own file")
        << QByteArray("rb_ZOiS_OsobnyPlik_Checked=TRUE\r\n")
        << "rb_ZOiS_OsobnyPlik=C rb_ZOiS_WspolnyPlik=U edx_ZOiS_start=D edx_ZOiS_koniec=D edx_DZ_start=E";
    QTest::newRow("header in rows, no header file")
        << QByteArray("rb_nag_wiersz_Checked=TRUE\r\nrb_sp_BrakPliku_Checked=TRUE\r\n")
        << "rb_nag_wiersz=C rb_nag_kolumny=U rb_sp_BrakPliku=C rb_nag_WspolnyPlik=U chb_nag_OdDrugiegoWiersza=E "
           "edx_Nag_Start=D";
    QTest::newRow("formats and client application")
        << QByteArray("cb_koma_ItemIndex=1\r\ncb_PL_ItemIndex=2\r\nchb_Imp_Application_Checked=TRUE\r\n"
                      "fn_Imp_Aplikacja_FileName=C:\\prog\\eksport.exe\r\n")
        << "cb_koma=#1 cb_PL=#2 cb_data=#0 chb_Imp_Application=C chb_nag_OdDrugiegoWiersza=D";
}

// Values restored from the settings reach the widgets, and the enabling rules follow them.
void ConfigTabsTest::restoreSelectsAndRulesFollow()
{
    QFETCH(QByteArray, settings);
    QFETCH(QString, expected);
    // The rows give bare keys. The section line is put before them here, so the keys stand in the
    // window's own section.
    WindowFixture f({}, "[Form_ImportJPK_KR1]\r\n" + settings);
    ui::MainWindow& w = *f.window;
    QVERIFY(f.show());
    for (const QString& item : expected.split(u' ')) {
        const QString name = item.section(u'=', 0, 0);
        const QString want = item.section(u'=', 1);
        auto* widget = w.findChild<QWidget*>(name);
        QVERIFY2(widget, qPrintable(name));
        // "cb_koma=#1" was split into the name cb_koma and the value "#1"; mid(1) drops the sign
        // and leaves index 1.
        if (want.startsWith(u'#')) {
            QCOMPARE(qobject_cast<QComboBox*>(widget)->currentIndex(), want.mid(1).toInt());
        } else if (want == u"C" || want == u"U") {
            QVERIFY2(qobject_cast<QAbstractButton*>(widget)->isChecked() == (want == u"C"), qPrintable(item));
        } else {
            // Only E means enabled; what else reaches this branch is taken as D.
            QVERIFY2(widget->isEnabled() == (want == u"E"), qPrintable(item));
        }
    }

    // A click on the other source takes the rules back.
    auto* common = w.findChild<QRadioButton*>("rb_ZOiS_WspolnyPlik");
    w.pages()->setCurrentPage("ts_imp_ZOiS");
    // A radio button answers only to clicks on its circle or text. A point near the left edge hits
    // the circle even if the widget is wider than its caption, where the middle might miss.
    QTest::mouseClick(common, Qt::LeftButton, {}, QPoint(5, common->height() / 2));
    QVERIFY(w.workspace().controlChecked(QStringLiteral("rb_ZOiS_WspolnyPlik")));
    QVERIFY(!w.workspace().controlChecked(QStringLiteral("rb_ZOiS_OsobnyPlik")));
    QVERIFY(!w.findChild<QRadioButton*>("rb_ZOiS_OsobnyPlik")->isChecked());
    QVERIFY(w.findChild<QLineEdit*>("edx_ZOiS_start")->isEnabled());
    // The layout is a choice of its own: the source click leaves it alone.
    QVERIFY(w.findChild<QRadioButton*>("rb_ZOiS_wiersze")->isChecked());
    QVERIFY(w.workspace().controlChecked(QStringLiteral("rb_ZOiS_wiersze")));
    auto* own = w.findChild<QRadioButton*>("rb_nag_OsobnyPlik");
    w.pages()->setCurrentPage("ts_Konfigurator");
    // Remembered because the layout differs between the data rows: one of them restores
    // rb_nag_wiersz as checked.
    const bool rows = w.findChild<QRadioButton*>("rb_nag_wiersz")->isChecked();
    QTest::mouseClick(own, Qt::LeftButton, {}, QPoint(5, own->height() / 2));
    QVERIFY(own->isChecked() && w.workspace().controlChecked(QStringLiteral("rb_nag_OsobnyPlik")));
    QCOMPARE(w.findChild<QRadioButton*>("rb_nag_wiersz")->isChecked(), rows);
    QCOMPARE(w.findChild<QRadioButton*>("rb_nag_kolumny")->isChecked(), !rows);
    QVERIFY(!w.findChild<QLineEdit*>("edx_Nag_Start")->isEnabled());
    // A combo choice reaches the workspace.
    auto* koma = w.findChild<QComboBox*>("cb_koma");
    koma->setCurrentIndex(0);
    // Qt emits activated for a choice made by the user, not for setCurrentIndex, so the signal is
    // sent by hand to stand for that choice.
    emit koma->activated(0);
    QCOMPARE(w.workspace().controlIndex(QStringLiteral("cb_koma")), 0);
}

// The browse buttons of the client application put the chosen name into the box and the workspace.
void ConfigTabsTest::browseFillsTheFileName()
{
    WindowFixture f;
    ui::MainWindow& w = *f.window;
    QVERIFY(f.show());
    w.pages()->setCurrentPage("ts_Config");
    const struct
    {
        const char* name;
        const char* filter;
        // The exchange file is asked for in Save mode, so a name can be chosen before the client
        // has written the file.
        ui::FileRequest::Mode mode;
    } boxes[] = {{"fn_Imp_Aplikacja", "Aplikacje  (*.exe)|*.exe|Aplikacje (*.BAT)|*.bat", ui::FileRequest::Mode::Open},
                 {"fn_Imp_PlikWymiany", "Plik wymiany danych |*.txt;*.cvd", ui::FileRequest::Mode::Save}};
    for (const auto& b : boxes) {
        const QString name = QString::fromLatin1(b.name);
        const QString chosen = f.dir.filePath(name + QStringLiteral(".txt"));
        f.answers = {chosen};
        // Emptied so that the count of 1 and requests[0] belong to this box and not to the one
        // before.
        f.requests.clear();
        // The browse button is found by the box's name with "_button" added, so the two names have
        // to change together.
        w.findChild<QToolButton*>(name + QStringLiteral("_button"))->click();
        QCOMPARE(f.requests.size(), size_t(1));
        QCOMPARE(f.requests[0].filter, QString::fromUtf8(b.filter));
        QCOMPARE(f.requests[0].mode, b.mode);
        QCOMPARE(w.findChild<QLineEdit*>(name)->text(), chosen);
        QCOMPARE(w.workspace().controlText(name), chosen);
    }
}

// A person moves the account code to another column of the books and tells the ZOiS table so by
// typing the new position: the import then takes the codes from there.
void ConfigTabsTest::personMovesKodKontaToAnotherColumn()
{
    // The books with the ZOiS codes moved from the first column to a new last one.
    const QList<QByteArray> lines = readFile(kKr1ExampleBooks).split('\n');
    QList<QByteArray> out;
    QStringList codes;
    int column = 0;
    // title is true only from the start marker to the first line with content after it, which
    // holds the column titles and no account code.
    bool inZois = false, title = false;
    for (const QByteArray& line : lines) {
        if (line.startsWith("[ZOiS_Start]")) {
            inZois = title = true;
            out << line;
            continue;
        }
        if (line.startsWith("[ZOiS_Koniec]"))
            inZois = false;
        // Lines outside the section and blank ones within it are copied unchanged. The end marker
        // has just cleared inZois, so it is copied here too.
        if (!inZois || line.trimmed().isEmpty()) {
            out << line;
            continue;
        }
        // Splitting at the line feed left a carriage return on the line. It is taken off, so that
        // the new last field does not end up behind it, and put back below.
        const QByteArray body = line.endsWith('\r') ? line.chopped(1) : line;
        const qsizetype semicolon = body.indexOf(';');
        const QByteArray first = body.left(semicolon);
        if (title) {
            title = false;
            // A line with n semicolons has n + 1 columns, so the appended one is number n + 2,
            // counted from 1. "a;b;c" has 2 semicolons and 3 columns, and the code goes into
            // column 4.
            column = int(body.count(';')) + 2;
        } else {
            codes << QString::fromLatin1(first);
        }
        // A dash keeps the old first column in place, so the other columns hold their positions
        // and only KodKonta has to be mapped anew. "100;Kasa" becomes "-;Kasa;100".
        out << "-" + body.mid(semicolon) + ';' + first + (line.endsWith('\r') ? "\r" : "");
    }
    // If the section were not found, codes would be empty and the comparison at the end would
    // check nothing.
    QVERIFY(codes.size() > 10);
    WindowFixture f({}, readFile(kKr1ExampleSettings));
    const QString file = f.dir.filePath(QStringLiteral("ksiegi.txt"));
    {
        // The block closes the file, so its data is written out before the import reads it.
        QFile target(file);
        QVERIFY(target.open(QIODevice::WriteOnly));
        target.write(out.join('\n'));
    }

    ui::MainWindow& w = *f.window;
    QVERIFY(f.show());
    QTableView* view = gridOf(w, MappingTable::ZOiS);
    const int row = rowNamed(w.workspace().mappingTable(MappingTable::ZOiS), QStringLiteral("KodKonta"));
    QVERIFY(row > 0);
    view->setCurrentIndex(view->model()->index(row, 3));
    QTest::keyClick(view, Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(view->indexWidget(view->model()->index(row, 3)));
    QVERIFY(editor);
    // F2 opened the editor on the old position; with the text selected, the new number replaces it
    // instead of being added to it.
    editor->selectAll();
    QTest::keyClicks(editor, QString::number(column));
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    QCOMPARE(w.workspace().mappingTable(MappingTable::ZOiS).cell(3, row), QString::number(column));
    QVERIFY(w.workspace().modified(MappingTable::ZOiS));

    f.answers = {file};
    w.command("act_Importuj")->trigger();
    QVERIFY2(f.prompter.entries.empty(), qPrintable(f.prompter.last()));
    ui::LedgerModel* model = w.ledgerTab("grid_ZOiS")->model();
    // One row for each code, in the order of the file. Were the old first column still read, the
    // cells compared below would show "-" instead of the codes.
    QCOMPARE(model->rowCount(), int(codes.size()));
    const int kod = w.workspace().zois().fieldIndex(u"KodKonta");
    for (int r = 0; r < codes.size(); ++r)
        QCOMPARE(model->index(r, kod).data().toString(), codes.at(r));
}

TABULO_UI_TEST(ConfigTabsTest)
#include "test_configtabs.moc"
