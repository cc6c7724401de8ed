/*
 * Drives LedgerTab, a page with a button bar, a count label and a grid over one ledger table,
 * through its navigator buttons, column menu and actions. A click goes through the tab and its
 * model into the table, and the table's posts and deletions come back to the count label; the
 * tests look at both ends and at the questions a RecordingPrompter keeps. Workspace, prompter and
 * actions are declared before the tab, which is given them by reference or pointer, so that the
 * tab is destroyed first. Tests that need geometry or editors wait until the window is exposed.
 */
#include "core/workspace.h"
#include "ui/ledgertab.h"
#include "uitest.h"

#include <QAction>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

using namespace tabulo;
using tabulo::ui::LedgerTab;
using Nav = tabulo::ui::LedgerTab::NavButton;


namespace {
// Starting widths by field name. A visible column that is not listed, such as KwotaMa, gets the
// header's default size.
const QHash<QString, int> kKzWidths{{QStringLiteral("NrZapisu"), 145}, {QStringLiteral("KodKontaWinien"), 228},
                                   {QStringLiteral("OpisZapisuMa"), 252}};

// Compares the whole text, so a mnemonic marker in an entry would prevent the match. Returns null
// if nothing matches, and only some callers check for that.
QAction* findByText(QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

// Writes straight to the table, past any tab's model. The amount is in cents: 123456750 is 1 234
// 567,50.
void addKzRow(LedgerTable& kz, const QString& nr, std::int64_t winienCents)
{
    const auto r = kz.append();
    kz.setString(r, kz.fieldIndex(u"NrZapisu"), nr);
    kz.setAmount(r, kz.fieldIndex(u"KwotaWinien"), Amount::fromCents(winienCents));
    kz.post();
}
} // namespace

class LedgerTabTest : public QObject
{
    Q_OBJECT
private slots:
    void buildsTheBarAndTheGrid();
    void barButtonsFollowTheirActions();
    void insertEditPostThroughTheNavigator();
    void deleteAsksTheTablesQuestionAndRefreshesTheCount();
    void layoutRoundTrip();
    void lastVisibleColumnCannotBeHidden();
    void selectColumnKeepsTheRow();
};

void LedgerTabTest::buildsTheBarAndTheGrid()
{
    Workspace ws;
    // Posted before the tab exists, so the label has to start from the table's count and cannot
    // wait for an event.
    addKzRow(ws.kontoZapis(), QStringLiteral("PK/1"), 123456750);
    RecordingPrompter prompter;
    QAction sum(QStringLiteral("Suma wg kolumny."));
    QAction import(QStringLiteral("Importuj Zapisy &Konta"));
    QAction erase(QStringLiteral("Usuń wszystkie pozycje Zapisów na koncie"));
    LedgerTab tab(ws.kontoZapis(), QStringLiteral("dbg_KZ"), prompter, &import, &erase, &sum, kKzWidths);
    tab.addBarButton(QStringLiteral("btn_SumaWinien"), QStringLiteral("Ʃ Suma Winien"));
    tab.addBarButton(QStringLiteral("btn_SumaMa"), QStringLiteral("Ʃ Suma Ma"));
    tab.resize(1005, 500);
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab));

    QTableView* grid = tab.grid();
    QCOMPARE(grid->objectName(), QStringLiteral("dbg_KZ"));
    QCOMPARE(tab.findChild<QTableView*>(QStringLiteral("dbg_KZ")), grid);
    // The label's name ends like the grid's: dbg_KZ goes with Label_poz_KZ and, in the next test,
    // dbg_DZ with Label_poz_DZ.
    QCOMPARE(tab.countLabel()->objectName(), QStringLiteral("Label_poz_KZ"));
    QCOMPARE(tab.countLabel()->text(), QStringLiteral("Pozycji : 1"));
    QCOMPARE(grid->y() - grid->parentWidget()->y(), 41); // the bar above it
    // The grid takes all the height below the bar: 500 - 41 = 459 if the window gets the size
    // asked for.
    QCOMPARE(grid->height(), tab.height() - 41);
    QCOMPARE(grid->rowHeight(0), 17);
    QCOMPARE(grid->verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
    QVERIFY(grid->horizontalHeader()->sectionsMovable());

    const LedgerTable& kz = ws.kontoZapis();
    QVERIFY(grid->isColumnHidden(kz.fieldIndex(u"#Zapisu")));
    QCOMPARE(grid->columnWidth(kz.fieldIndex(u"NrZapisu")), 145);
    QCOMPARE(grid->columnWidth(kz.fieldIndex(u"KodKontaWinien")), 228);
    QCOMPARE(grid->columnWidth(kz.fieldIndex(u"KwotaMa")), grid->horizontalHeader()->defaultSectionSize());
    QCOMPARE(grid->model()->headerData(kz.fieldIndex(u"KwotaWinien"), Qt::Horizontal).toString(),
             QStringLiteral("Kwota Winien"));
    // The sum action is offered in the grid's context menu. The next test passes null for it and
    // expects no menu made of actions.
    QVERIFY(grid->actions().contains(&sum));
    QCOMPARE(grid->contextMenuPolicy(), Qt::ActionsContextMenu);

    // The position in this list is cast to NavButton below, so the tips have to follow the order
    // of that enum.
    const QStringList tips{"Pierwszy", "Poprzedni", "Następny", "Ostatni", "Wstaw",
                           "Usuń",     "Edytuj",    "Zatwierdź", "Anuluj", "Odśwież"};
    for (int i = 0; i < tips.size(); ++i)
        QCOMPARE(tab.navigatorButton(static_cast<Nav>(i))->toolTip(), tips[i]);

    // save() does not create directories and would fail if this one were absent.
    QDir().mkpath(QStringLiteral(TABULO_SCREENSHOT_DIR));
    QVERIFY(tab.grab().save(QStringLiteral(TABULO_SCREENSHOT_DIR "/ledgertab_dbg_KZ.png")));
}

void LedgerTabTest::barButtonsFollowTheirActions()
{
    Workspace ws;
    RecordingPrompter prompter;
    QAction import(QStringLiteral("Importuj &Dziennik"));
    QAction erase(QStringLiteral("Usuń wszystkie pozycje Dziennika"));
    LedgerTab tab(ws.dziennik(), QStringLiteral("dbg_DZ"), prompter, &import, &erase, nullptr, {});
    QPushButton* sum = tab.addBarButton(QStringLiteral("btn_SumaDZ"), QStringLiteral("Ʃ Kwot Operacji"));
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab));
    QCOMPARE(tab.findChild<QPushButton*>(QStringLiteral("btn_SumaDZ")), sum);
    QCOMPARE(sum->text(), QStringLiteral("Ʃ Kwot Operacji"));
    QCOMPARE(tab.countLabel()->objectName(), QStringLiteral("Label_poz_DZ"));
    QCOMPARE(tab.countLabel()->text(), QStringLiteral("(*)"));
    QVERIFY(tab.grid()->contextMenuPolicy() != Qt::ActionsContextMenu);

    QToolButton* importButton = nullptr;
    QToolButton* eraseButton = nullptr;
    // The two buttons have no name to look for here, so they are recognised by their default
    // action.
    for (auto* b : tab.findChildren<QToolButton*>()) {
        if (b->defaultAction() == &import)
            importButton = b;
        if (b->defaultAction() == &erase)
            eraseButton = b;
    }
    QVERIFY(importButton && eraseButton);
    QVERIFY(importButton->text().contains(QStringLiteral("Dziennik")));
    import.setEnabled(false);
    // Only the actions are changed from here on; the buttons have to follow by themselves, for the
    // enabled state as well as for visibility.
    erase.setVisible(false);
    QVERIFY(!importButton->isEnabled());
    QVERIFY(!eraseButton->isVisible());
    import.setEnabled(true);
    QVERIFY(importButton->isEnabled());
    QSignalSpy triggered(&erase, &QAction::triggered);
    // The button has to be on screen again before it can take the click.
    erase.setVisible(true);
    QTest::mouseClick(eraseButton, Qt::LeftButton);
    QCOMPARE(triggered.size(), 1);
}

void LedgerTabTest::insertEditPostThroughTheNavigator()
{
    Workspace ws;
    auto& kz = ws.kontoZapis();
    RecordingPrompter prompter;
    LedgerTab tab(kz, QStringLiteral("dbg_KZ"), prompter, nullptr, nullptr, nullptr, kKzWidths);
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab));

    tab.navigatorButton(Nav::Insert)->click();
    QCOMPARE(kz.rowCount(), 1);
    QVERIFY(kz.inserting());
    const QModelIndex current = tab.grid()->currentIndex();
    QCOMPARE(current.column(), kz.fieldIndex(u"NrZapisu")); // the first visible column
    // Insert opens the editor itself. indexWidget() gives the widget placed on that cell, and the
    // cast yields null if there is none or it is not a line edit.
    auto* editor = qobject_cast<QLineEdit*>(tab.grid()->indexWidget(current));
    QVERIFY(editor);
    editor->setText(QStringLiteral("PK/7/2024"));
    // The text is still only in the editor at this point, so Post has to commit it to the model
    // before it posts the row; otherwise the cell would stay empty.
    tab.navigatorButton(Nav::Post)->click();
    QVERIFY(!kz.inserting());
    QCOMPARE(kz.string(0, kz.fieldIndex(u"NrZapisu")), QStringLiteral("PK/7/2024"));
    QCOMPARE(tab.countLabel()->text(), QStringLiteral("Pozycji : 1"));

    // A refused amount keeps the old value and says why.
    tab.selectColumn(QStringLiteral("KwotaWinien"));
    tab.navigatorButton(Nav::Edit)->click();
    // The pointer from the first edit belongs to another cell and an editor already closed, so the
    // new one is fetched.
    editor = qobject_cast<QLineEdit*>(tab.grid()->indexWidget(tab.grid()->currentIndex()));
    QVERIFY(editor);
    editor->setText(QStringLiteral("dużo"));
    tab.navigatorButton(Nav::Post)->click();
    QCOMPARE(prompter.last(), QStringLiteral("Wprowadzona kwota \"dużo\" nie jest właściwą"));
    // The old value is null here, because this amount has not been set before.
    QVERIFY(kz.isNull(0, kz.fieldIndex(u"KwotaWinien")));

    // Cancel drops an inserted row; moving away posts it.
    tab.navigatorButton(Nav::Insert)->click();
    tab.navigatorButton(Nav::Cancel)->click();
    QCOMPARE(kz.rowCount(), 1);
    tab.navigatorButton(Nav::Insert)->click();
    tab.navigatorButton(Nav::First)->click();
    QVERIFY(!kz.inserting());
    // The second row is there because leaving an inserted row posts it, even though nothing was
    // typed into it.
    QCOMPARE(kz.rowCount(), 2);
    QCOMPARE(tab.grid()->currentIndex().row(), 0);
    tab.navigatorButton(Nav::Last)->click();
    QCOMPARE(tab.grid()->currentIndex().row(), 1);
    tab.navigatorButton(Nav::Prior)->click();
    QCOMPARE(tab.grid()->currentIndex().row(), 0);
}

void LedgerTabTest::deleteAsksTheTablesQuestionAndRefreshesTheCount()
{
    Workspace ws;
    auto& dz = ws.dziennik();
    RecordingPrompter prompter;
    LedgerTab tab(dz, QStringLiteral("dbg_DZ"), prompter, nullptr, nullptr, nullptr, {});
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab));
    QCOMPARE(tab.countLabel()->text(), QStringLiteral("(*)"));

    tab.navigatorButton(Nav::Insert)->click();
    // Set through the model without an editor. The deletion below quotes this number in its
    // question.
    QVERIFY(tab.model()->setData(tab.model()->index(0, dz.fieldIndex(u"NrDowoduKsiegowego")),
                                 QStringLiteral("FV/12/2024")));
    tab.navigatorButton(Nav::Post)->click();
    QCOMPARE(tab.countLabel()->text(), QStringLiteral("Pozycji : 1"));

    // Used in order: the first Delete is answered No and keeps the row, the second is answered
    // Yes.
    prompter.answers = {false, true};
    tab.navigatorButton(Nav::Delete)->click();
    QCOMPARE(dz.rowCount(), 1);
    QCOMPARE(prompter.entries.size(), 1u); // the question only, nothing after No
    QCOMPARE(prompter.entries[0].kind, RecordingPrompter::Kind::Question);
    QCOMPARE(prompter.entries[0].title, QStringLiteral("Usunąć dokument ?"));
    QCOMPARE(prompter.entries[0].text, QStringLiteral("Dokument: FV/12/2024"));
    QCOMPARE(tab.countLabel()->text(), QStringLiteral("Pozycji : 1"));

    tab.navigatorButton(Nav::Delete)->click();
    QCOMPARE(dz.rowCount(), 0);
    QCOMPARE(tab.model()->rowCount(), 0);
    QCOMPARE(prompter.entries.size(), 2u);
    QCOMPARE(tab.countLabel()->text(), QStringLiteral("Pozycji : 0"));

    // Changes made elsewhere reach the label through the table's event too.
    addKzRow(ws.kontoZapis(), QStringLiteral("x"), 100);
    // A post in another table of the same workspace must not move this tab's label.
    QCOMPARE(tab.countLabel()->text(), QStringLiteral("Pozycji : 0"));
    // No call goes through the tab or its model here, so the label can learn of the row only from
    // the table.
    const auto r = dz.append();
    dz.post();
    Q_UNUSED(r)
    QCOMPARE(tab.countLabel()->text(), QStringLiteral("Pozycji : 1"));
}

void LedgerTabTest::layoutRoundTrip()
{
    Workspace ws;
    auto& dz = ws.dziennik();
    RecordingPrompter prompter;
    const QHash<QString, int> widths{{QStringLiteral("NrZapisuDziennika"), 207}, {QStringLiteral("OpisDziennika"), 225}};
    LedgerTab first(dz, QStringLiteral("dbg_DZ"), prompter, nullptr, nullptr, nullptr, widths);
    const QList<GridColumnLayout> defaults = first.layout();
    QCOMPARE(defaults.size(), dz.fieldCount());
    QCOMPARE(defaults[0].field, QStringLiteral("LpZapisuDziennika"));
    // A width of -1 marks a hidden column; the same value is expected below for OpisDziennika once
    // it is hidden.
    QCOMPARE(defaults[0].width, -1);
    QCOMPARE(defaults[1].width, 207);
    // Before any move a column's position equals its field index, which is also its index in the
    // list.
    for (int c = 0; c < defaults.size(); ++c)
        QCOMPARE(defaults[c].position, c);

    QVERIFY(first.setColumnVisible(QStringLiteral("OpisDziennika"), false));
    QVERIFY(first.setColumnVisible(QStringLiteral("LpZapisuDziennika"), true));
    QHeaderView* h = first.grid()->horizontalHeader();
    // moveSection() takes visual positions, so the field index is turned into one first. This move
    // pushes NrZapisuDziennika from 1 to 2, and its own move to 9 then leaves position 1
    // untouched.
    h->moveSection(h->visualIndex(dz.fieldIndex(u"DziennikKwotaOperacji")), 1);
    h->moveSection(h->visualIndex(dz.fieldIndex(u"NrZapisuDziennika")), 9);
    // Unlike moveSection(), resizeSection() takes the field index, wherever the column stands.
    h->resizeSection(dz.fieldIndex(u"KodOperatora"), 150);
    const QList<GridColumnLayout> changed = first.layout();
    QVERIFY(changed != defaults);
    // The entries stay in field order after the moves, so a field index still finds its column;
    // only position tells where it is shown.
    QCOMPARE(changed[dz.fieldIndex(u"OpisDziennika")].width, -1);
    QCOMPARE(changed[dz.fieldIndex(u"KodOperatora")].width, 150);
    QCOMPARE(changed[dz.fieldIndex(u"DziennikKwotaOperacji")].position, 1);

    // The second tab shares the table but starts from the defaults, so the layout belongs to the
    // tab and not to the table.
    LedgerTab second(dz, QStringLiteral("dbg_DZ"), prompter, nullptr, nullptr, nullptr, widths);
    QCOMPARE(second.layout(), defaults);
    // An empty layout changes nothing; it does not hide the columns it fails to mention.
    second.applyLayout({});
    QCOMPARE(second.layout(), defaults);
    QList<GridColumnLayout> stored = changed;
    stored.append({QStringLiteral("Nieznane"), 0, 40}); // an unknown field is ignored
    std::reverse(stored.begin(), stored.end());        // the order of the entries does not matter
    second.applyLayout(stored);
    QCOMPARE(second.layout(), changed);
    // The column keeps its starting width of 207 although it now stands at another position.
    QCOMPARE(second.grid()->horizontalHeader()->sectionSize(dz.fieldIndex(u"NrZapisuDziennika")), 207);
}

void LedgerTabTest::lastVisibleColumnCannotBeHidden()
{
    Workspace ws;
    const auto& zois = ws.zois();
    RecordingPrompter prompter;
    LedgerTab tab(ws.zois(), QStringLiteral("grid_ZOiS"), prompter, nullptr, nullptr, nullptr, {});
    QMenu* menu = tab.columnMenu();
    QCOMPARE(menu->actions().size(), zois.fieldCount());
    // Untick every column through the chooser; the last one stays.
    for (int c = 0; c < zois.fieldCount(); ++c) {
        QAction* a = findByText(menu, zois.field(c).displayLabel());
        QVERIFY(a && a->isChecked());
        // Triggering unticks the entry, which hides its column. SaldoMa is the last field, so when
        // its turn comes the others are already hidden and the tab refuses.
        a->trigger();
    }
    QCOMPARE(prompter.texts(), std::vector<QString>{QStringLiteral("At least one column must be visible!")});
    const int last = zois.fieldIndex(u"SaldoMa");
    QVERIFY(!tab.grid()->isColumnHidden(last));
    // trigger() has unticked the entry before the tab can refuse, so the tick has to be put back
    // to agree with the grid.
    QVERIFY(findByText(menu, QStringLiteral("Saldo Ma"))->isChecked());
    QVERIFY(tab.grid()->isColumnHidden(0));

    // A rebuilt chooser shows the present state; ticking shows the column again.
    menu = tab.columnMenu();
    QVERIFY(!findByText(menu, QStringLiteral("Kod Konta"))->isChecked());
    findByText(menu, QStringLiteral("Kod Konta"))->trigger();
    QVERIFY(!tab.grid()->isColumnHidden(0));
    // KodKonta and SaldoMa are both visible now, so hiding SaldoMa succeeds. That leaves KodKonta
    // as the last one, and the next call returns false.
    QVERIFY(tab.setColumnVisible(QStringLiteral("SaldoMa"), false));
    QVERIFY(!tab.setColumnVisible(QStringLiteral("KodKonta"), false));
    QVERIFY(!tab.grid()->isColumnHidden(0));
}

void LedgerTabTest::selectColumnKeepsTheRow()
{
    Workspace ws;
    auto& kz = ws.kontoZapis();
    RecordingPrompter prompter;
    LedgerTab tab(kz, QStringLiteral("dbg_KZ"), prompter, nullptr, nullptr, nullptr, {});
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab));
    tab.selectColumn(QStringLiteral("KwotaMa")); // no rows yet: the column is remembered
    QCOMPARE(tab.currentColumn(), kz.fieldIndex(u"KwotaMa"));

    for (int i = 0; i < 3; ++i)
        addKzRow(kz, QStringLiteral("PK/%1").arg(i), 100 * i);
    // The rows went straight to the table, so the model is refreshed before row 2 is looked up in
    // it.
    tab.model()->refresh();
    tab.grid()->setCurrentIndex(tab.model()->index(2, kz.fieldIndex(u"NrZapisu")));
    // Only the column changes; row 2 stays current.
    tab.selectColumn(QStringLiteral("KwotaWinien"));
    QCOMPARE(tab.grid()->currentIndex().row(), 2);
    QCOMPARE(tab.grid()->currentIndex().column(), kz.fieldIndex(u"KwotaWinien"));
    QCOMPARE(tab.currentColumn(), kz.fieldIndex(u"KwotaWinien"));
    // An unknown field name is ignored, and the current column stays where it was.
    tab.selectColumn(QStringLiteral("Nieznane"));
    QCOMPARE(tab.currentColumn(), kz.fieldIndex(u"KwotaWinien"));
}

TABULO_UI_TEST(LedgerTabTest)
#include "test_ledgertab.moc"
