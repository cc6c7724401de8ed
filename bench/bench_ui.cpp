// Opens a ledger tab over 1,000,000 KontoZapis rows, scrolls it from top to bottom and reports the
// times and the memory that the model and the view add above the filled table. Then the JPK_KR_PD
// journal over 1,000,000 postings: the time from choosing an entry to its postings painted under it.
// Last the account markers' tab over a ZOiS of 5,000 accounts without markers.
// Run with QT_QPA_PLATFORM=offscreen (set here when it is not given).
#include "core/documentstructure.h"
#include "core/ledgertable.h"
#include "core/prompter.h"
#include "core/workspace.h"
#include "ledgerfill.h"
#include "peakmemory.h"
#include "ui/ledgermodel.h"
#include "ui/ledgertab.h"
#include "ui/markerstab.h"
#include "ui/postingsdetail.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLocale>
#include <QScrollBar>
#include <QLabel>
#include <QRandomGenerator>
#include <QTableView>
#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <memory>
#include <vector>

using namespace tabulo;

namespace {
constexpr qint64 kRows = 1'000'000;

void fill(LedgerTable& kz, qint64 rows)
{
    kz.reserve(rows);
    fillKontoZapis(kz, rows);
}

// Counts the paint events of a widget.
class PaintCounter : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

const QHash<QString, int> kWidths{{QStringLiteral("NrZapisu"), 145},        {QStringLiteral("KodKontaWinien"), 228},
                                 {QStringLiteral("OpisZapisuWinien"), 137}, {QStringLiteral("KodKontaMa"), 128},
                                 {QStringLiteral("OpisZapisuMa"), 252}};

double ms(const QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e6; }

// Creates the tab, shows it and waits until its grid has painted; the milliseconds it took.
double openTab(LedgerTable& table, Prompter& prompter, std::unique_ptr<ui::LedgerTab>& tab)
{
    PaintCounter counter;
    QElapsedTimer t;
    t.start();
    tab = std::make_unique<ui::LedgerTab>(table, QStringLiteral("dbg_KZ"), prompter, nullptr, nullptr, nullptr,
                                          kWidths);
    tab->grid()->viewport()->installEventFilter(&counter);
    tab->resize(1005, 549);
    tab->show();
    while (counter.paints == 0)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    const double elapsed = ms(t);
    tab->grid()->viewport()->removeEventFilter(&counter);
    return elapsed;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A PD journal of entries with three postings each (the last entry takes what is left): 1,000,000
// postings under 333,334 entries, keys as an accountant's books have them.
void fillPd(LedgerTable& dz, LedgerTable& kz, qint64 postings)
{
    const int dzKey = dz.fieldIndex(u"D_1"), dzText = dz.fieldIndex(u"D_10"), dzAmount = dz.fieldIndex(u"D_11");
    const int kzKey = kz.fieldIndex(u"D_1"), kzText = kz.fieldIndex(u"Z_2"), kzAccount = kz.fieldIndex(u"Z_3");
    const int wn = kz.fieldIndex(u"Z_4"), ma = kz.fieldIndex(u"Z_7");
    const qint64 entries = (postings + 2) / 3;
    dz.reserve(entries);
    kz.reserve(postings);
    for (qint64 e = 0; e < entries; ++e) {
        const QString key = QStringLiteral("DZ/%1/2025").arg(e + 1);
        const std::int64_t amount = (e * 7919) % 100000 + 100; // grosze
        const qsizetype r = dz.append();
        dz.setString(r, dzKey, key);
        dz.setString(r, dzText, QStringLiteral("Operacja %1").arg(e + 1));
        dz.setAmount(r, dzAmount, Amount::fromCents(amount));
        dz.post();
        for (int line = 0; line < 3 && kz.rowCount() < postings; ++line) {
            const qsizetype p = kz.append();
            kz.setString(p, kzKey, key);
            kz.setString(p, kzText, QStringLiteral("Linia %1").arg(line + 1));
            kz.setString(p, kzAccount, line == 0 ? QStringLiteral("201-1") : QStringLiteral("70%1").arg(line));
            if (line == 0)
                kz.setAmount(p, wn, Amount::fromCents(amount));
            else
                kz.setAmount(p, ma, Amount::fromCents(amount / 2));
            kz.post();
        }
    }
}

// The journal tab with the postings of the entry in focus under its grid: the time from choosing
// an entry (what a click on it does: the grid's current cell) to its postings painted.
void masterDetail(Prompter& prompter)
{
    const DocumentSpec& pd = jpkKrPd();
    const SectionSpec& dzSpec = *pd.section(MappingTable::DZ);
    const SectionSpec& kzSpec = *pd.section(MappingTable::KZ);
    LedgerTable dz(QStringLiteral("mt_DZ_"), dzSpec.fieldDefs(), CellText::Utf8);
    LedgerTable kz(QStringLiteral("mt_KZ_"), kzSpec.fieldDefs(), CellText::Utf8);
    QElapsedTimer t;
    t.start();
    fillPd(dz, kz, kRows);
    std::printf("filled %lld Dziennik entries and %lld postings in %.0f ms\n", static_cast<long long>(dz.rowCount()),
                static_cast<long long>(kz.rowCount()), ms(t));

    // The postings' tab outlives the journal's, whose view under the grid reads the postings' model.
    ui::LedgerTab all(kz, QStringLiteral("dbg_KZ"), prompter, nullptr, nullptr, nullptr, {});
    ui::LedgerTab journal(dz, QStringLiteral("dbg_DZ"), prompter, nullptr, nullptr, nullptr, {});
    auto* detail = new ui::NestedRowsView(journal.grid(), *journal.model(), kzSpec, *all.model());
    journal.addBelowGrid(detail);
    journal.resize(1005, 549);
    journal.show();
    QApplication::processEvents();

    // The index is built once per change of the postings table (here: the table filled anew).
    t.start();
    all.model()->beginBulk();
    all.model()->endBulk();
    const double index = ms(t);

    QTableView* grid = journal.grid();
    QRandomGenerator random(2025);
    std::vector<double> clicks;
    int shown = 0;
    for (int i = 0; i < 200; ++i) {
        const int row = i == 0 ? 0 : i == 1 ? static_cast<int>(dz.rowCount()) - 1
                                            : static_cast<int>(random.bounded(static_cast<quint32>(dz.rowCount())));
        t.start();
        grid->setCurrentIndex(grid->model()->index(row, 0));
        detail->grid()->viewport()->repaint();
        detail->debitLabel()->repaint();
        clicks.push_back(ms(t));
        shown += detail->model()->rowCount();
    }
    // A posting moved to another entry by its key: the index is built anew for the entry in focus.
    const int key = kz.fieldIndex(u"D_1");
    t.start();
    all.model()->setData(all.model()->index(static_cast<int>(kz.rowCount() / 2), key), QStringLiteral("DZ/2/2025"));
    const double keyEdit = ms(t);
    t.start();
    grid->setCurrentIndex(grid->model()->index(1, 0));
    detail->grid()->viewport()->repaint();
    const double afterEdit = ms(t);
    std::printf("(d) master-detail over %lld postings: index built in %.1f ms; entry chosen -> its postings "
                "painted: median %.3f ms, max %.3f ms over %zu entries (%d postings shown)\n",
                static_cast<long long>(kz.rowCount()), index, median(clicks),
                *std::max_element(clicks.begin(), clicks.end()), clicks.size(), shown);
    std::printf("    a posting's key edited (the index built anew): %.1f ms; the entry it moved to chosen next: %.1f ms "
                "(%d postings)\n",
                keyEdit, afterEdit, detail->model()->rowCount());
}
// The markers' tab over 5,000 accounts of ZOiS without markers (every one proposed): the time to
// read the rows (the proposals included) and paint them, and to scroll to the last row.
void markersTab(Prompter& prompter)
{
    static const char* const kSynthetics[][3] = {
        {"010", "Środki trwałe", "Maszyny i urządzenia"}, {"100", "Kasa", "Kasa złotówkowa"},
        {"131", "Rachunek bankowy", "Rachunek walutowy"},  {"201", "Rozrachunki z odbiorcami", "Odbiorca"},
        {"202", "Rozrachunki z dostawcami", "Dostawca"},  {"402", "Usługi obce", "Usługi transportowe"},
        {"701", "Przychody ze sprzedaży produktów", "Sprzedaż krajowa"}, {"K-17", "Konto własne", "Analityka"},
    };
    constexpr int kAccounts = 5000;
    Workspace ws(jpkKrPd());
    LedgerTable& z = ws.ledger(MappingTable::ZOiS);
    const int code = z.fieldIndex(u"S_1"), name = z.fieldIndex(u"S_2"), debit = z.fieldIndex(u"S_10");
    for (int n = 0; z.rowCount() < kAccounts; ++n)
        for (const auto& s : kSynthetics) {
            const qsizetype r = z.append();
            const bool synthetic = n == 0;
            z.setString(r, code, synthetic ? QString::fromUtf8(s[0]) : QStringLiteral("%1-%2").arg(s[0]).arg(n));
            z.setString(r, name, synthetic ? QString::fromUtf8(s[1]) : QStringLiteral("%1 %2").arg(s[2]).arg(n));
            z.setAmount(r, debit, Amount::fromCents(10000 + 100 * n));
            z.post();
        }
    PaintCounter counter;
    QElapsedTimer t;
    t.start();
    ui::MarkersTab tab(ws, prompter, [](const ui::FileRequest&) { return QString(); });
    tab.grid()->viewport()->installEventFilter(&counter);
    tab.resize(1005, 549);
    tab.show();
    while (counter.paints == 0)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    const double open = ms(t);
    t.start();
    tab.grid()->scrollToBottom();
    tab.grid()->viewport()->repaint();
    const double toBottom = ms(t);
    t.start();
    tab.refresh();
    const double refresh = ms(t);
    std::printf("(e) markers tab over %lld ZOiS accounts (%d rows, %s): open and paint %.1f ms, scroll to the last "
                "row + repaint %.2f ms, read anew %.1f ms\n",
                static_cast<long long>(z.rowCount()), tab.model()->rowCount(), qPrintable(tab.counts()->text()), open,
                toBottom, refresh);
}
} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
    RecordingPrompter prompter;

    // Qt's one-off costs (style, fonts, backing store) are paid by a first tab over an empty table.
    {
        LedgerTable empty(QStringLiteral("mt_KZ_"), jpkKr1().section(MappingTable::KZ)->fieldDefs());
        std::unique_ptr<ui::LedgerTab> warm;
        std::printf("first tab in the process (empty table): %.1f ms\n", openTab(empty, prompter, warm));
    }

    LedgerTable kz(QStringLiteral("mt_KZ_"), jpkKr1().section(MappingTable::KZ)->fieldDefs());
    QElapsedTimer t;
    t.start();
    fill(kz, kRows);
    std::printf("filled %lld KontoZapis rows in %.0f ms, table %.1f MiB\n", static_cast<long long>(kz.rowCount()),
                ms(t), static_cast<double>(kz.memoryUsage()) / (1024.0 * 1024.0));
    malloc_trim(0);
    const double rssBefore = bench::residentMemoryMiB();

    std::unique_ptr<ui::LedgerTab> tab;
    const double open = openTab(kz, prompter, tab);
    QTableView* grid = tab->grid();
    const double rssOpen = bench::residentMemoryMiB();

    // Scrolling: to the last row, a few pages back, and to the first row; each repainted at once.
    t.start();
    grid->scrollToBottom();
    grid->viewport()->repaint();
    const double toBottom = ms(t);
    std::vector<double> pages;
    for (int i = 0; i < 10; ++i) {
        t.start();
        grid->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
        grid->viewport()->repaint();
        pages.push_back(ms(t));
    }
    t.start();
    grid->scrollToTop();
    grid->viewport()->repaint();
    const double toTop = ms(t);
    t.start();
    grid->setCurrentIndex(grid->model()->index(static_cast<int>(kRows) - 1, 1));
    grid->viewport()->repaint();
    const double toLastCell = ms(t);
    QApplication::processEvents();
    const double rssAfter = bench::residentMemoryMiB();
    const int firstShown = grid->rowAt(0);

    tab.reset();
    std::vector<double> opens{open};
    for (int i = 0; i < 4; ++i) {
        opens.push_back(openTab(kz, prompter, tab));
        tab.reset();
    }

    std::printf("(a) open and paint the tab over %lld rows: %.1f ms (median of 5: %.1f ms)\n",
                static_cast<long long>(kRows), open, median(opens));
    std::printf("(b) scroll to the last row + repaint: %.2f ms; page up + repaint: median %.2f ms, max %.2f ms;\n"
                "    back to the first row: %.2f ms; current cell on the last row: %.2f ms (last view showed row %d)\n",
                toBottom, median(pages), *std::max_element(pages.begin(), pages.end()), toTop, toLastCell,
                firstShown);
    std::printf("(c) memory added by model and view: %.1f MiB (RSS %.1f -> %.1f MiB after opening -> %.1f MiB "
                "after scrolling); peak RSS %.1f MiB\n",
                rssAfter - rssBefore, rssBefore, rssOpen, rssAfter, bench::peakMemoryMiB());

    kz.clear();
    malloc_trim(0);
    masterDetail(prompter);
    markersTab(prompter);
    return 0;
}
