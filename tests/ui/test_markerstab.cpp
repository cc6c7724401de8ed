#include "core/ledgerformat.h"
#include "core/markerfile.h"
#include "markers/markerproposals.h"
#include "markers/markerrules.h"
#include "pdschemalint.h"
#include "ui/mainwindow.h"
#include "ui/markerstab.h"
#include "ui/pagecontrol.h"
#include "uitest.h"
#include "windowfixture.h"
#include "testfiles.h"

#include <QAbstractItemView>
#include <QAction>
#include <QBrush>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTableView>
#include <algorithm>

using namespace tabulo;

namespace {

// The PD window with the example's books imported (every ZOiS row carries its markers).
struct MarkersFixture : WindowFixture
{
    MarkersFixture() : WindowFixture({}, readFile(kPdExampleSettings))
    {
        if (!show())
            return;
        answers = {kPdExampleBooks};
        window->command("act_Importuj")->trigger();
        window->resize(1005, 549);
    }

    [[nodiscard]] ui::MarkersTab& tab() const { return *window->markersTab(); }
    [[nodiscard]] ui::MarkerModel& model() const { return *tab().model(); }
    [[nodiscard]] Workspace& ws() const { return window->workspace(); }

    // Shows the page, which reads the rows anew.
    void showTab() const
    {
        window->pages()->setCurrentPage(QStringLiteral("ts_Znaczniki"));
        tab().refresh();
    }

    [[nodiscard]] int rowOf(const QString& account) const
    {
        for (int r = 0; r < model().rowCount(); ++r)
            if (model().account(r) == account)
                return r;
        return -1;
    }
    [[nodiscard]] QModelIndex cell(const QString& account, int column) const
    {
        return model().index(rowOf(account), column);
    }
    [[nodiscard]] QString text(const QString& account, int column) const { return cell(account, column).data().toString(); }

    // Sets a ZOiS cell of an account in the books (every row of the account).
    void setBooks(const QString& account, const char* field, const QString& value) const
    {
        LedgerTable& z = ws().ledger(MappingTable::ZOiS);
        const int col = z.fieldIndex(QString::fromLatin1(field));
        for (qsizetype r = 0; r < z.rowCount(); ++r)
            if (z.string(r, z.fieldIndex(u"S_1")) == account) {
                if (value.isEmpty())
                    z.setNull(r, col);
                else
                    z.setString(r, col, value);
            }
    }

    [[nodiscard]] QString counts() const { return tab().counts()->text(); }
    void click(const char* button) const
    {
        tab().findChild<QPushButton*>(QString::fromLatin1(button))->click();
    }
};

bool red(const QModelIndex& i)
{
    return i.data(Qt::BackgroundRole).value<QBrush>().color() == QColor(255, 150, 150);
}

// The editor open in the grid (a closed one lingers until deleted), or null.
ui::MarkerPicker* openPicker(QTableView* grid)
{
    for (ui::MarkerPicker* p : grid->findChildren<ui::MarkerPicker*>())
        if (p->isVisible())
            return p;
    return nullptr;
}

bool marked(const QModelIndex& i) { return i.data(Qt::BackgroundRole).isValid(); }

AccountMarkers decided(const QString& s12_1, bool confirmed)
{
    AccountMarkers m;
    m.s12_1 = s12_1;
    m.confirmed = confirmed;
    return m;
}

using M = ui::MarkerModel;

} // namespace

class MarkersTabTest : public QObject
{
    Q_OBJECT
private slots:
    void rowsAndCountsOfTheExample();
    void proposeKeepsConfirmedAndConfirmSelected();
    void pickingAValueConfirmsIt();
    void valueOutsideTheDictionaryIsRed();
    void csvExportImportRoundTrip();
    void generationWaitsForConfirmedMarkers();
};

// Every ZOiS account once, the books' markers as confirmed, figures beside them; accounts without
// a marker get a proposal with its reason; the table's accounts ZOiS lacks come last.
void MarkersTabTest::rowsAndCountsOfTheExample()
{
    MarkersFixture f;
    QVERIFY2(f.prompter.entries.empty(), qPrintable(f.prompter.last()));
    QVERIFY(f.window->markersTab());
    f.showTab();
    QCOMPARE(f.model().rowCount(), 21);
    QCOMPARE(f.counts(), QStringLiteral("Zatwierdzone: 21   Propozycje: 0   INNE: 0"));
    QCOMPARE(f.text(QStringLiteral("403-1"), M::S12_3Column), QStringLiteral("PD4"));
    QCOMPARE(f.text(QStringLiteral("403-1"), M::NameColumn), QStringLiteral("Koszty reprezentacji"));
    // Turnovers and the balance with its side, right-aligned.
    QCOMPARE(f.text(QStringLiteral("100"), M::CreditColumn), formatAmount(Amount::fromCents(45000)));
    QCOMPARE(f.text(QStringLiteral("100"), M::BalanceColumn), formatAmount(Amount::fromCents(611203)) + QStringLiteral(" Wn"));
    QCOMPARE(f.text(QStringLiteral("202"), M::BalanceColumn), formatAmount(Amount::fromCents(4516600)) + QStringLiteral(" Ma"));
    QCOMPARE(f.text(QStringLiteral("201-2"), M::BalanceColumn), formatAmount(Amount()));
    QCOMPARE(f.cell(QStringLiteral("202"), M::DebitColumn).data(Qt::TextAlignmentRole).value<Qt::Alignment>(),
             Qt::AlignRight | Qt::AlignVCenter);
    // A valid value's tool tip is its documented path.
    QCOMPARE(f.cell(QStringLiteral("402"), M::S12_1Column).data(Qt::ToolTipRole).toString(),
             markers::markerDocumentation(7, QStringLiteral("RPBIII")));
    QVERIFY(!marked(f.cell(QStringLiteral("402"), M::S12_1Column)));

    // Two accounts lose their markers, one of them its meaningful name too; one account of the
    // table is not in ZOiS.
    f.setBooks(QStringLiteral("402"), "S_12_1", {});
    // An account the conventional chart does not know, with a name that says nothing.
    f.setBooks(QStringLiteral("820"), "S_12_1", {});
    f.setBooks(QStringLiteral("820"), "S_2", QStringLiteral("Qwx zzq"));
    f.setBooks(QStringLiteral("820"), "S_1", QStringLiteral("Q1"));
    f.ws().markers.put(QStringLiteral("999"), decided(QStringLiteral("RPBIII"), true));
    f.showTab();
    QCOMPARE(f.model().rowCount(), 22);
    QCOMPARE(f.model().account(21), QStringLiteral("999"));
    QCOMPARE(f.counts(), QStringLiteral("Zatwierdzone: 20   Propozycje: 2   INNE: 1"));
    QCOMPARE(f.text(QStringLiteral("402"), M::S12_1Column), QStringLiteral("RPBIII"));
    QCOMPARE(f.text(QStringLiteral("402"), M::StateColumn), kMarkerProposed);
    QVERIFY(f.text(QStringLiteral("402"), M::ReasonColumn).contains(QStringLiteral("Usługi obce")));
    QCOMPARE(f.text(QStringLiteral("Q1"), M::S12_1Column), QStringLiteral("INNE"));
    QCOMPARE(f.text(QStringLiteral("Q1"), M::ReasonColumn), markers::kNoMatch);
    // Nothing matched: marked for attention, though INNE itself is a valid value.
    QVERIFY(marked(f.cell(QStringLiteral("Q1"), M::ReasonColumn)));
    QVERIFY(marked(f.cell(QStringLiteral("Q1"), M::S12_1Column)));
    QVERIFY(!red(f.cell(QStringLiteral("Q1"), M::S12_1Column)));
    QVERIFY(!marked(f.cell(QStringLiteral("402"), M::ReasonColumn)));
    // Showing the rows decides nothing.
    QVERIFY(!f.ws().markers.find(QStringLiteral("402")));

    f.tab().grid()->scrollToBottom();
    QCoreApplication::processEvents();
    f.window->grab().save(screenshotPath(QStringLiteral("pd_znaczniki_tabela")));
}

// "Zaproponuj znaczniki" proposes the unconfirmed rows afresh into the table and leaves the
// confirmed ones, however unusual; "Zatwierdź zaznaczone" confirms the selected rows.
void MarkersTabTest::proposeKeepsConfirmedAndConfirmSelected()
{
    MarkersFixture f;
    f.setBooks(QStringLiteral("401"), "S_12_1", {});
    f.setBooks(QStringLiteral("402"), "S_12_1", {});
    f.setBooks(QStringLiteral("400"), "S_12_1", {});
    f.ws().markers.put(QStringLiteral("401"), decided(QStringLiteral("RPBIII"), true));
    f.ws().markers.put(QStringLiteral("402"), decided(QStringLiteral("INNE"), false));
    f.ws().markersModified = false;
    f.showTab();
    f.click("b_ZaproponujZnaczniki");

    const AccountMarkers* kept = f.ws().markers.find(QStringLiteral("401"));
    QVERIFY(kept && kept->confirmed);
    QCOMPARE(kept->s12_1, QStringLiteral("RPBIII"));
    QCOMPARE(f.text(QStringLiteral("401"), M::S12_1Column), QStringLiteral("RPBIII"));
    QCOMPARE(f.text(QStringLiteral("401"), M::StateColumn), kMarkerConfirmed);
    for (const QString& account : {QStringLiteral("402"), QStringLiteral("400")}) {
        const AccountMarkers* proposed = f.ws().markers.find(account);
        QVERIFY2(proposed && !proposed->confirmed, qPrintable(account));
        QCOMPARE(proposed->s12_1, f.text(account, M::S12_1Column));
    }
    QCOMPARE(f.ws().markers.find(QStringLiteral("402"))->s12_1, QStringLiteral("RPBIII"));
    QVERIFY(f.ws().markersModified);
    QCOMPARE(f.counts(), QStringLiteral("Zatwierdzone: 19   Propozycje: 2   INNE: 0"));

    // Two rows selected, one of them already confirmed.
    QTableView* grid = f.tab().grid();
    grid->selectionModel()->select(f.cell(QStringLiteral("402"), 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    grid->selectionModel()->select(f.cell(QStringLiteral("401"), 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    f.click("b_ZatwierdzZaznaczone");
    QVERIFY(f.ws().markers.find(QStringLiteral("402"))->confirmed);
    QCOMPARE(f.ws().markers.find(QStringLiteral("402"))->s12_1, QStringLiteral("RPBIII"));
    QVERIFY(!f.ws().markers.find(QStringLiteral("400"))->confirmed);
    QCOMPARE(f.counts(), QStringLiteral("Zatwierdzone: 20   Propozycje: 1   INNE: 0"));
    f.showTab();
    QCOMPARE(f.text(QStringLiteral("402"), M::StateColumn), kMarkerConfirmed);
}

// The cell's drop-down lists the variant's values with their paths; typed words narrow it in any
// letter case and without diacritics; picking a value puts it into the table as confirmed.
void MarkersTabTest::pickingAValueConfirmsIt()
{
    MarkersFixture f;
    f.setBooks(QStringLiteral("402"), "S_12_1", {});
    f.showTab();
    QTableView* grid = f.tab().grid();
    const QModelIndex index = f.cell(QStringLiteral("402"), M::S12_1Column);
    grid->setCurrentIndex(index);
    grid->edit(index);
    ui::MarkerPicker* picker = openPicker(grid);
    QVERIFY(picker);
    QVERIFY(picker->count() > 100); // the whole dictionary of ZOiS7
    QCOMPARE(picker->currentText(), ui::MarkerPicker::valueText(QStringLiteral("RPBIII"),
                                                                  markers::markerDocumentation(7, QStringLiteral("RPBIII"))));

    const auto listed = [picker] {
        QStringList out;
        const QAbstractItemModel* m = picker->search()->completionModel();
        for (int r = 0; r < m->rowCount(); ++r)
            out << m->index(r, 0).data().toString();
        return out;
    };
    // Every typed word must occur, wherever in the value or its path.
    const auto search = [&](const QString& typed, const QStringList& words) {
        picker->lineEdit()->clear();
        typeText(picker->lineEdit(), typed);
        const QStringList found = listed();
        for (const QString& item : found) {
            const QString folded = markers::rules::folded(item);
            if (!std::all_of(words.cbegin(), words.cend(), [&folded](const QString& w) { return folded.contains(w); }))
                return QStringList{QStringLiteral("(wrong item) ") + item};
        }
        return found;
    };
    const QStringList costs = search(QStringLiteral("Koszty DZIAŁALNOŚCI operacyjnej"),
                                     {QStringLiteral("koszty"), QStringLiteral("dzialalnosci"),
                                      QStringLiteral("operacyjnej")});
    QVERIFY2(costs.size() > 5 && costs.size() < 40, qPrintable(costs.join(u'\n')));
    QVERIFY(picker->search()->popup()->isVisible());
    QCoreApplication::processEvents();
    // The list is a window of its own: painted over the window's picture where it stands.
    QPixmap shot = f.window->grab();
    {
        QPainter painter(&shot);
        QWidget* list = picker->search()->popup();
        painter.drawPixmap(f.window->mapFromGlobal(list->mapToGlobal(QPoint(0, 0))), list->grab());
    }
    shot.save(screenshotPath(QStringLiteral("pd_znaczniki_lista")));

    const QStringList found = search(QStringLiteral("OBCE usługi"), {QStringLiteral("obce"), QStringLiteral("uslug")});
    QVERIFY2(!found.isEmpty() && found.size() < costs.size(), qPrintable(found.join(u'\n')));
    QCOMPARE(search(QStringLiteral("uslugi obce"), {}), found);
    const auto rpbiii = std::find_if(found.cbegin(), found.cend(),
                                     [](const QString& item) { return item.startsWith(QStringLiteral("RPBIII ")); });
    QVERIFY2(rpbiii != found.cend(), qPrintable(found.join(u'\n')));
    const auto chosen = static_cast<int>(rpbiii - found.cbegin());

    QAbstractItemView* popup = picker->search()->popup();
    popup->setCurrentIndex(popup->model()->index(chosen, 0));
    QTest::keyClick(popup, Qt::Key_Return);
    QVERIFY(!openPicker(grid));
    const AccountMarkers* m = f.ws().markers.find(QStringLiteral("402"));
    QVERIFY(m && m->confirmed);
    QCOMPARE(m->s12_1, QStringLiteral("RPBIII"));
    QVERIFY(f.ws().markersModified);
    QCOMPARE(f.text(QStringLiteral("402"), M::StateColumn), kMarkerConfirmed);

    // An optional marker's list can empty the cell; opening and leaving an editor decides nothing.
    const QModelIndex tax = f.cell(QStringLiteral("403-1"), M::S12_3Column);
    grid->setCurrentIndex(tax);
    grid->edit(tax);
    picker = openPicker(grid);
    QVERIFY(picker);
    QCOMPARE(picker->itemData(0, ui::MarkerPicker::ValueRole).toString(), QString());
    QVERIFY(picker->findData(QStringLiteral("PD4"), ui::MarkerPicker::ValueRole) > 0);
    grid->setCurrentIndex(f.cell(QStringLiteral("100"), M::AccountColumn));
    QCoreApplication::processEvents();
    QVERIFY(!openPicker(grid));
    QVERIFY(!f.ws().markers.find(QStringLiteral("403-1")));

    // The decision is kept in the settings.
    f.window->close();
    f.open();
    m = f.ws().markers.find(QStringLiteral("402"));
    QVERIFY(m && m->confirmed);
    QCOMPARE(m->s12_1, QStringLiteral("RPBIII"));
}

// A value outside the variant's dictionary is red with the reason as tool tip; the variant decides.
void MarkersTabTest::valueOutsideTheDictionaryIsRed()
{
    MarkersFixture f;
    f.setBooks(QStringLiteral("100"), "S_12_1", QStringLiteral("XYZ"));
    f.setBooks(QStringLiteral("100"), "S_12_3", QStringLiteral("RPBIII")); // an S_12_1 value in S_12_3
    f.showTab();
    const QModelIndex bad = f.cell(QStringLiteral("100"), M::S12_1Column);
    QVERIFY(red(bad));
    QVERIFY(bad.data(Qt::ToolTipRole).toString().contains(QStringLiteral("\"XYZ\" nie należy do słownika S_12_1")));
    QVERIFY(red(f.cell(QStringLiteral("100"), M::S12_3Column)));
    QVERIFY(!marked(f.cell(QStringLiteral("130"), M::S12_1Column)));
    QCoreApplication::processEvents();
    f.tab().grid()->scrollToTop();
    f.window->grab().save(screenshotPath(QStringLiteral("pd_znaczniki_czerwone")));

    // A marker of ZOiS7 read against ZOiS1's dictionary.
    f.ws().setControlText(QStringLiteral("ed_WariantZOiS"), QStringLiteral("1"));
    f.showTab();
    QCOMPARE(f.model().variant(), 1);
    QVERIFY(red(f.cell(QStringLiteral("130"), M::S12_1Column)));
}

// The table exported and imported again gives the same rows; a file that cannot be used says why
// and changes nothing.
void MarkersTabTest::csvExportImportRoundTrip()
{
    MarkersFixture f;
    f.setBooks(QStringLiteral("402"), "S_12_1", {});
    f.setBooks(QStringLiteral("820"), "S_12_1", {});
    f.ws().markers.put(QStringLiteral("401"), decided(QStringLiteral("RPBIII"), true));
    f.showTab();
    const auto shown = [&f] {
        QStringList out;
        for (int r = 0; r < f.model().rowCount(); ++r) {
            QStringList row;
            for (const int c : {M::AccountColumn, M::S12_1Column, M::S12_2Column, M::S12_3Column, M::S3Column,
                                M::StateColumn})
                row << f.model().index(r, c).data().toString();
            out << row.join(u';');
        }
        return out;
    };
    const QStringList before = shown();

    const QString file = f.dir.filePath(QStringLiteral("znaczniki.csv"));
    f.answers = {file};
    f.click("b_EksportujZnaczniki");
    QCOMPARE(f.requests.back().mode, ui::FileRequest::Mode::Save);
    const QByteArray bytes = readFile(file);
    QVERIFY(bytes.startsWith("\xEF\xBB\xBFkonto;nazwa;S_12_1;S_12_2;S_12_3;S_3;stan;powod\r\n"));

    // The window's decisions gone, the books' markers too: the file brings them back.
    f.ws().markers = {};
    for (const QString& account : {QStringLiteral("100"), QStringLiteral("401"), QStringLiteral("403-1")})
        f.setBooks(account, "S_12_1", {});
    f.answers = {file};
    f.click("b_ImportujZnaczniki");
    QVERIFY2(f.prompter.entries.empty(), qPrintable(f.prompter.last()));
    QCOMPARE(shown(), before);
    QVERIFY(f.ws().markers.find(QStringLiteral("401"))->confirmed);
    QVERIFY(f.ws().markersModified);

    // A file without the column "konto".
    const QString broken = f.dir.filePath(QStringLiteral("zle.csv"));
    QFile out(broken);
    QVERIFY(out.open(QIODevice::WriteOnly) && out.write("rachunek;S_12_1\r\n100;INNE\r\n") > 0);
    out.close();
    const QByteArray table = markerFileBytes(f.ws().markers);
    f.answers = {broken};
    f.click("b_ImportujZnaczniki");
    QCOMPARE(f.prompter.entries.size(), size_t(1));
    QCOMPARE(f.prompter.entries.back().kind, RecordingPrompter::Kind::Error);
    QVERIFY(f.prompter.last().contains(QStringLiteral("zle.csv")));
    QCOMPARE(markerFileBytes(f.ws().markers), table);
    QCOMPARE(shown(), before);
}

// F7 with a proposed marker writes nothing and shows the markers; once confirmed the file is
// written and valid.
void MarkersTabTest::generationWaitsForConfirmedMarkers()
{
    MarkersFixture f;
    const QString out = f.dir.filePath(QStringLiteral("JPK_KR_PD_2025.xml"));
    f.ws().setControlText(QStringLiteral("fn_JPK"), out);
    f.window->showWorkspace();
    f.setBooks(QStringLiteral("402"), "S_12_1", {});
    f.window->pages()->setCurrentPage(QStringLiteral("ts_Naglowek"));
    f.prompter.entries.clear();
    QTest::keyClick(f.window.get(), Qt::Key_F7);
    QVERIFY(!QFile::exists(out));
    QVERIFY2(f.prompter.last().startsWith(QStringLiteral("Znaczniki kont nie są zatwierdzone (kont: 1")),
             qPrintable(f.prompter.last()));
    QVERIFY(f.prompter.last().contains(QStringLiteral("konto \"402\"")));
    QCOMPARE(f.window->pages()->currentPageName(), QStringLiteral("ts_Znaczniki"));

    QTableView* grid = f.tab().grid();
    grid->selectRow(f.rowOf(QStringLiteral("402")));
    f.click("b_ZatwierdzZaznaczone");
    f.prompter.entries.clear();
    QTest::keyClick(f.window.get(), Qt::Key_F7);
    QVERIFY2(QFile::exists(out), qPrintable(f.prompter.last()));
    const testing::Lint lint = testing::xmllint(out);
    if (lint.available)
        QVERIFY2(lint.valid, qPrintable(lint.output));
    QVERIFY(readFile(out).contains("<S_12_1>RPBIII</S_12_1>"));
}

#include "test_markerstab.moc"
TABULO_UI_TEST(MarkersTabTest)
