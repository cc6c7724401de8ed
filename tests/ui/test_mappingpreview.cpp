// The mapping tabs' preview of the import file, the "wartość z pliku" column beside the mapping
// grid, the double click that takes a field's number, and "Rozpoznaj z pliku…".
#include "import/mappingtables.h"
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
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>

using namespace tabulo;

namespace {

// Looks from row 1, since row 0 holds the column headings. The number returned serves both as a
// table row, `cell(column, row)`, and as a model row, `index(row, column)`; mind the opposite
// argument order. With -1 the model index is invalid, so a comparison of its text fails.
int rowOfField(const StringGrid& g, const QString& name)
{
    for (int r = 1; r < g.rowCount(); ++r)
        if (g.cell(0, r) == name)
            return r;
    return -1;
}

// Turns the window to the page as a side effect, then picks the grid by its table, not by its
// position among the page's children. Null when the page has no grid for the table, so callers
// verify the result before using it.
ui::MappingGrid* mappingGridOn(ui::MainWindow& w, const QString& page, MappingTable t)
{
    w.pages()->setCurrentPage(page);
    for (ui::MappingGrid* g : w.pages()->page(page)->findChildren<ui::MappingGrid*>())
        if (g->table() == t)
            return g;
    return nullptr;
}

} // namespace

// QtTest runs the private slots in the order declared. Each builds its own WindowFixture, so no
// settings or table edits pass from one to the other.
class MappingPreviewTest : public QObject
{
    Q_OBJECT
private slots:
    void previewColumnAndDoubleClick();
    void recognitionFillsTheFormatAndIsTakenBack();
};

// One long chain over a single import: later checks rely on the preview line, the check box and
// the field numbers having been put back by the steps before them.
void MappingPreviewTest::previewColumnAndDoubleClick()
{
    WindowFixture f({}, readFile(kKr1ExampleSettings));
    ui::MainWindow& w = *f.window;
    QVERIFY(f.show());
    // The answer has to be in place before the action is triggered, as the import asks for its
    // file during the call.
    f.answers = {kKr1ExampleBooks};
    w.command("act_Importuj")->trigger();
    QVERIFY2(f.prompter.entries.empty(), qPrintable(f.prompter.last()));

    ui::MappingGrid* grid = mappingGridOn(w, QStringLiteral("ts_imp_ZOiS"), MappingTable::ZOiS);
    QVERIFY(grid);
    // The grid was given no file here: it previews the one just imported.
    QCOMPARE(grid->previewFile(), kKr1ExampleBooks);
    QTableWidget* preview = grid->preview();
    QVERIFY(preview);
    // The block's first data lines (the line of names skipped, as the settings say), fields numbered.
    QVERIFY(preview->rowCount() > 5);
    QCOMPARE(preview->columnCount(), 15);
    // Rows are labelled with their line number in the file, columns with the field number counted
    // from 1, so column 7 reads "8".
    QCOMPARE(preview->verticalHeaderItem(0)->text(), QStringLiteral("23"));
    QCOMPARE(preview->horizontalHeaderItem(7)->text(), QStringLiteral("8"));
    QCOMPARE(preview->item(0, 0)->text(), QStringLiteral("010"));
    QCOMPARE(preview->item(0, 7)->text(), QStringLiteral("185 000,00"));

    ui::MappingModel* model = grid->model();
    // Stays alive to the end of the test, so that every later model change is checked too and a
    // broken signal or index counts as a test failure.
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    StringGrid& table = w.workspace().mappingTable(MappingTable::ZOiS);
    const QString textBefore = tableText(table);
    const int value = model->valueColumn();
    // The extra column stands one past the table's own: with 6 table columns (0 to 5) its index is
    // 6.
    QCOMPARE(value, table.colCount());
    QCOMPARE(model->index(0, value).data().toString(), QStringLiteral("wartość z pliku"));
    const int kod = rowOfField(table, QStringLiteral("KodKonta"));
    const int bo = rowOfField(table, QStringLiteral("BilansOtwarciaWinien"));
    QCOMPARE(model->index(kod, value).data().toString(), QStringLiteral("010"));
    // The value is shown as converted, not as written: field 8 holds "185 000,00" and comes out as
    // "185000.00".
    QCOMPARE(model->index(bo, value).data().toString(), QStringLiteral("185000.00"));
    QVERIFY(!(model->flags(model->index(kod, value)) & Qt::ItemIsEditable));

    // The first line no longer skipped: the preview follows at once, the line of names shown.
    auto* skip = w.pages()->page(QStringLiteral("ts_imp_ZOiS"))->findChild<QCheckBox*>(
        QStringLiteral("chb_ZOiS_OdDrugiegoWiersza"));
    QVERIFY(skip && skip->isChecked());
    skip->click();
    QCOMPARE(preview->verticalHeaderItem(0)->text(), QStringLiteral("22"));
    QCOMPARE(preview->item(0, 0)->text(), QStringLiteral("Konto"));
    skip->click();
    QCOMPARE(preview->verticalHeaderItem(0)->text(), QStringLiteral("23"));

    // Another line selected: its values.
    preview->selectRow(1);
    QCOMPARE(model->index(kod, value).data().toString(), QStringLiteral("020"));
    // Back to the first line, whose amount is compared again after the double click.
    preview->selectRow(0);

    // An amount that is none shows red, with the reason.
    QTableView* view = grid->view();
    // Column 3 holds the field number. With 2 instead of 8 the amount is read from a text field;
    // only this row turns red, and the account's row stays plain.
    QVERIFY(model->setData(model->index(bo, 3), QStringLiteral("2")));
    QCOMPARE(model->index(bo, value).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(255, 150, 150));
    QVERIFY(model->index(bo, value).data(Qt::ToolTipRole).toString().contains(QStringLiteral("nie jest kwotą")));
    QVERIFY(!model->index(kod, value).data(Qt::BackgroundRole).isValid());
    view->scrollTo(model->index(bo, value));
    grid->grab().save(screenshotPath(QStringLiteral("mapping_preview_red")));

    // A double click on a preview column puts its number into the selected row's "#pozycji".
    w.workspace().setModified(MappingTable::ZOiS, false);
    view->setCurrentIndex(model->index(bo, 3));
    // The rectangle is in viewport coordinates, so the mouse events go to the viewport and not to
    // the table widget.
    const QRect cell = preview->visualItemRect(preview->item(0, 7));
    // As a person clicks twice: the press picks the cell, the second press is the double click.
    QTest::mouseClick(preview->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QTest::mouseDClick(preview->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QCOMPARE(table.cell(3, bo), QStringLiteral("8"));
    QVERIFY(w.workspace().modified(MappingTable::ZOiS));
    QCOMPARE(model->index(bo, value).data().toString(), QStringLiteral("185000.00"));
    QVERIFY(!model->index(bo, value).data(Qt::BackgroundRole).isValid());
    // The header's double click does the same.
    view->setCurrentIndex(model->index(kod, 3));
    const QHeaderView* header = preview->horizontalHeader();
    // Section 1 is the second field. Five pixels past its left edge puts the point inside the
    // section, and the click gives "2".
    const QPoint second(header->sectionViewportPosition(1) + 5, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, second);
    QTest::mouseDClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, second);
    QCOMPARE(table.cell(3, kod), QStringLiteral("2"));
    QVERIFY(tableText(table) != textBefore);
    // Field 1 was the account's number at the start. The amount is already back at 8, so this one
    // cell makes the whole text equal again.
    table.setCell(3, kod, QStringLiteral("1"));
    // The value column is no part of the table, its text or its ".ccv" bytes.
    QCOMPARE(tableText(table), textBefore);
    QCOMPARE(table.colCount(), 6);
    QVERIFY(!ccvBytes(table).contains("wartość"));

    view->setCurrentIndex(model->index(kod, 1));
    // The number was put back in the table directly, not through the model, so the grid is
    // refreshed before the picture is taken.
    grid->refresh();
    w.grab().save(screenshotPath(QStringLiteral("mapping_preview")));

    // The header tab in the column layout: its lines are one record.
    ui::MappingGrid* nag = mappingGridOn(w, QStringLiteral("ts_Konfigurator"), MappingTable::NAG);
    QVERIFY(nag && nag->preview());
    QCOMPARE(nag->preview()->rowCount(), 1);
    QCOMPARE(nag->preview()->columnCount(), 17);
    QCOMPARE(nag->model()->index(1, nag->model()->valueColumn()).data().toString(), QStringLiteral("2016-01-01"));
    // The substitution table has neither.
    ui::MappingGrid* def = mappingGridOn(w, QStringLiteral("ts_Config"), MappingTable::DEF);
    QVERIFY(def && !def->preview());
    // No value column here: the model is exactly as wide as its table.
    QCOMPARE(def->model()->columnCount(), w.workspace().mappingTable(MappingTable::DEF).colCount());
}

void MappingPreviewTest::recognitionFillsTheFormatAndIsTakenBack()
{
    WindowFixture f;
    ui::MainWindow& w = *f.window;
    QVERIFY(f.show());
    const QString file = f.dir.filePath(QStringLiteral("zapisy.csv"));
    {
        // The inner block closes the file, so its bytes are on disk before recognition reads them.
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        // Each trait shows in the data: "|" between the fields, "1,234.50" with a decimal point,
        // and "2016-12-31" with the year first.
        out.write(QStringLiteral("Lp|Opis|Kwota|Data\n1|Zażółć gęślą|1,234.50|2016-12-31\n2|Łąka|-12.00|2016-02-01\n"
                                 "3|Świerk|0.99|2016-03-15\n")
                      .toUtf8());
    }
    Workspace& ws = w.workspace();
    w.pages()->setCurrentPage(QStringLiteral("ts_Config"));
    QWidget* page = w.pages()->page(QStringLiteral("ts_Config"));
    // The decimal point already chosen by the user: it stays as it is.
    auto* koma = page->findChild<QComboBox*>(QStringLiteral("cb_koma"));
    koma->setCurrentIndex(1);
    // Qt emits activated() only when the user picks an item, not on setCurrentIndex(), so it is
    // emitted by hand to make the choice reach the workspace.
    emit koma->activated(1);
    QCOMPARE(ws.controlIndex(QStringLiteral("cb_koma")), 1);
    auto* recognise = page->findChild<QPushButton*>(QStringLiteral("b_Rozpoznaj"));
    auto* undo = page->findChild<QPushButton*>(QStringLiteral("b_CofnijRozpoznanie"));
    auto* result = page->findChild<QLabel*>(QStringLiteral("lb_Rozpoznanie"));
    QVERIFY(recognise && undo && result);
    QVERIFY(!undo->isEnabled());

    f.answers = {file};
    recognise->click();
    QCOMPARE(f.requests.back().title, QStringLiteral("Wskaż plik importu do rozpoznania"));
    QCOMPARE(ws.controlIndex(QStringLiteral("cb_PL")), 1);
    QCOMPARE(ws.controlIndex(QStringLiteral("cb_separator")), 1);
    QCOMPARE(ws.controlIndex(QStringLiteral("cb_koma")), 1);
    QCOMPARE(ws.controlIndex(QStringLiteral("cb_data")), 1);
    // The boxes on the page must follow as well as the workspace's values.
    QCOMPARE(page->findChild<QComboBox*>(QStringLiteral("cb_separator"))->currentIndex(), 1);
    QCOMPARE(page->findChild<QComboBox*>(QStringLiteral("cb_PL"))->currentIndex(), 1);
    const QString said = result->text();
    QVERIFY2(said.contains(QStringLiteral("Separator pola : #9 - tabulator → | - pionowa linia")), qPrintable(said));
    QVERIFY2(said.contains(QStringLiteral("Sepatator dziesiętny: . - (kropka) - bez zmian")), qPrintable(said));
    QVERIFY(said.contains(QStringLiteral("Format daty : DD-MM-RRRR → RRRR-MM-DD")));
    QVERIFY(undo->isEnabled());
    page->grab().save(screenshotPath(QStringLiteral("recognition")));

    undo->click();
    QCOMPARE(ws.controlIndex(QStringLiteral("cb_PL")), 0);
    QCOMPARE(ws.controlIndex(QStringLiteral("cb_separator")), 0);
    // Undo returns to the state just before recognition, not to the defaults: the user's 1 stays
    // while the other three go back to 0.
    QCOMPARE(ws.controlIndex(QStringLiteral("cb_koma")), 1);
    QCOMPARE(ws.controlIndex(QStringLiteral("cb_data")), 0);
    QCOMPARE(page->findChild<QComboBox*>(QStringLiteral("cb_separator"))->currentIndex(), 0);
    QVERIFY(!undo->isEnabled());

    // A file that cannot be read is said, and nothing changes.
    f.answers = {f.dir.filePath(QStringLiteral("brak.txt"))};
    recognise->click();
    QVERIFY(f.prompter.last().startsWith(QStringLiteral("Nie można otworzyć pliku")));
    QCOMPARE(ws.controlIndex(QStringLiteral("cb_separator")), 0);
}

TABULO_UI_TEST(MappingPreviewTest)
#include "test_mappingpreview.moc"
