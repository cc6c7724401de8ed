/*
 * Builds the configuration pages as trees of Qt widgets: the import of the header, the import of
 * one section, and the format of the import file with its help text. Small factories give every
 * input an object name and a tooltip, and the object name is also the key under which the
 * workspace knows the control, so renaming a widget here cuts it off from its setting. Two actions
 * write to the workspace themselves, choosing a file with a browse button and recognising the
 * format from a file; both then update the widget to match. The pages are returned without a
 * parent, for the caller to place.
 */
#include "configtabs.h"

#include "sectionview.h"
#include "core/error.h"
#include "core/prompter.h"
#include "core/workspace.h"
#include "import/importrecognition.h"
#include "mappinggrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QPushButton>
#include <QFontDatabase>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>
#include <optional>

namespace tabulo::ui {

namespace {

// One element is one line of the help shown to the user. Leading spaces line up the examples,
// which works only in a fixed-pitch font without wrapping, as createImportFilePage() sets up.
const char16_t* const kHelpLines[] = {
        u"Objaśnienie do Tabel Połączeń:",
        u"",
        u"[#pozycji]",
        u"  - to kolejny numer pola z wczytywanego wiersza (od 1)",
        u"  - pozostawinie pustego pola lub wpisanie cyfry 0 - znaczy się nie ma skąd ",
        u"pobrać danych",
        u"",
        u"[Wartość domyślna]",
        u" Wstawiana automatycznie - jeżeli [#pozycja] jest pusta,",
        u" lub odczytana wartość tego pola(#pozyji).AsString jest pusta.",
        u" Wartość ta może być zwykłym tekstem lub funkcją:",
        u"  #(nn) - w to miejsce zostanie wstawiona wartość z",
        u"          pola #nn z tablicy wartości podstawialnych",
        u"  #(@nn) - w to miejsce zostanie wstawiona wartość z pola(@nn).AsString",
        u"  #(@nn:T) - w to miejsce zostanie wstawiona wartość z wiersza",
        u"             tabeli podstawień wynikająca w wartości pola(@nn).AsInteger",
        u"  #(@nn:[p1=w1|p2=w2|p3=w3|...]) - jeżeli wartość z pola ",
        u"            (@nn).AsString =  p1.AsString",
        u"             to postawiona będzie wartość w1.AsString,",
        u"            i odpowienio p2 to w2,  itd ...",
        u"przykłady pola:",
        u"  Adres #(@11), ulica #(@12)  // mieszanka tekstu i wartości pól 11 i 12",
        u"  Brak adresu                 // zwykły tekst",
        u"  #(3)                        // wartość 3 wiersz tabeli podstawień",
        u"  (brak)                      // złykły tekst",
        u"  #(@3) to właśnie #(@3:T)  // (wartość pola nr3)+\"to właśnie \"+wartość",
        u"                                  z tabeli podstawienia z wiersza wynikającego",
        u"                                  z numeru wg wartości pola",
        u"",
        u"[warunek IF]",
        u"Sprawdany przed wypełnieniem pola:",
        u"składnia:",
        u"  @IF(Nr|Wartosc) lub @IF(Nr|Wartosc|Akcja)",
        u"to spełnienie warunku:",
        u" Jeżeli pole(Nr).AsString = \"Wartosc\" to pole zostanie wypełnione.",
        u" Jeżeli występuje parametr \"Akcja\" to w zależności od parametru przy",
        u" spełnieniu warunku nastąpi:",
        u"IGNORE : wypełnienie pola zostanie zignorowane",
        u"ABORT  : zostanie przerwane wypełnianie dla całgo wiersza",
        u"DEF    : w pole zostanie wstawiona wartość z \"Wartości domyślnej\"",
        u"Funkcja odwrotna tej samej składni to @IFN()",
        u"",
        u"pzykład:",
        u"@IF(14||ABORT) - co oznacza, że jeżeli pole(14) jest puste zostanie",
        u"                 przerwane wypełnienie całego wiersz",
        u"@(IF(8|-|DEF)  - jeżeli pole(8) = \"-\" to wstawiona zostanie wartość z",
        u"                 pozycji DEF np. \"(brak NIP)\"",
        u"@(IF(9|-|IGNORE) jeżeli pole(9) = \"-\" to nie wypełniaj",
        u"",
        u"Uwaga - wielkość liter ma znaczenie.",
};

// These captions are shared by the header page and the section pages, so a change here shows on
// both.
const QString kStartLabel = QStringLiteral("Identyfikator początku bloku");
const QString kEndLabel = QStringLiteral("Identyfikator końca bloku");
const QString kRowsCaption = QStringLiteral("układ wiersza (pola oddzielone separatorem)");
const QString kColumnsCaption = QStringLiteral("układ kolumn (pola w kolejnych wierszach)");
const QString kSkipFirstCaption = QStringLiteral("zignoruj pierwszy wiersz (opisowy)");

// Returns the concrete type and not QWidget*, so that a factory can create, name and return a
// widget in one expression.
template <class W>
W* named(W* w, const QString& name, const QString& tip)
{
    w->setObjectName(name);
    w->setToolTip(tip);
    return w;
}

QCheckBox* checkBox(const QString& name, const QString& caption, const QString& tip, QWidget* parent)
{
    return named(new QCheckBox(caption, parent), name, tip);
}

QRadioButton* radio(const QString& name, const QString& caption, const QString& tip, QWidget* parent)
{
    return named(new QRadioButton(caption, parent), name, tip);
}

// A plain container for one choice of radio buttons. Qt makes radio buttons exclusive among all
// radio descendants of their parent, so the two choices of a block need parents of their own.
QWidget* choiceBox(const QString& name, QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setObjectName(name);
    // createSectionImportPage() casts this layout back to QVBoxLayout to add a stretch, so the
    // type must stay in step with that cast.
    auto* layout = new QVBoxLayout(box);
    // Without margins of its own the box does not indent its radio buttons against the widgets
    // placed next to it.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    return box;
}

QLineEdit* lineEdit(const QString& name, const QString& tip, QWidget* parent)
{
    return named(new QLineEdit(parent), name, tip);
}

// A label above its edit, as the block markers are laid out.
QVBoxLayout* labelled(const QString& label, QWidget* edit)
{
    // The layout is created without a parent; it gets one when the caller adds it to another
    // layout.
    auto* box = new QVBoxLayout;
    box->setSpacing(1);
    // The label takes its parent and tooltip from the edit, so the edit must already have both
    // when this is called.
    auto* l = new QLabel(label, edit->parentWidget());
    l->setBuddy(edit);
    l->setToolTip(edit->toolTip());
    box->addWidget(l);
    box->addWidget(edit);
    return box;
}

// The position of an item is what the workspace stores and what the recognition sets, so items
// must not be reordered or inserted in the middle without adapting both.
QComboBox* comboBox(const QString& name, const QStringList& items, const QString& tip, QWidget* parent)
{
    auto* c = named(new QComboBox(parent), name, tip);
    c->addItems(items);
    c->setEditable(false);
    return c;
}

// The block markers and layout of a section or of the header; the layout radio buttons sit on
// a panel of their own so that they exclude each other and not the source choice.
struct BlockControls
{
    QLineEdit* start = nullptr;
    QLineEdit* end = nullptr;
    QFrame* layoutPanel = nullptr;
    // Created but not placed in a layout by blockControls(): the header page moves it into the
    // layout panel, a section page puts it below the panel.
    QCheckBox* skipFirst = nullptr;
};

// Builds the names from key, with a spelling of their own for the header. "Nag" gives
// edx_Nag_Start, edx_Nag_Koniec and pn_nag_uklad, while another key X gives edx_X_start,
// edx_X_koniec and pn_X_uklad. The name of the row-layout button comes in whole as rowsName,
// because it ends in "wiersz" for the header and in "wiersze" for a section.
BlockControls blockControls(const QString& key, const QString& rowsName, const QString& what, QWidget* parent)
{
    BlockControls b;
    const QString lower = key == QLatin1String("Nag") ? QStringLiteral("Koniec") : QStringLiteral("koniec");
    const QString startName = key == QLatin1String("Nag") ? QStringLiteral("Start") : QStringLiteral("start");
    b.start = lineEdit(QStringLiteral("edx_%1_%2").arg(key, startName),
                       QStringLiteral("Wiersz pliku, od którego zaczyna się blok %1.").arg(what), parent);
    b.end = lineEdit(QStringLiteral("edx_%1_%2").arg(key, lower),
                     QStringLiteral("Wiersz pliku, na którym kończy się blok %1.").arg(what), parent);
    const QString k = key == QLatin1String("Nag") ? QStringLiteral("nag") : key;
    b.layoutPanel = new QFrame(parent);
    b.layoutPanel->setObjectName(QStringLiteral("pn_%1_uklad").arg(k));
    b.layoutPanel->setFrameShape(QFrame::StyledPanel);
    auto* panel = new QVBoxLayout(b.layoutPanel);
    panel->setContentsMargins(6, 3, 6, 3);
    panel->setSpacing(2);
    panel->addWidget(radio(rowsName, kRowsCaption,
                           QStringLiteral("Jeden wiersz pliku to jeden rekord, pola oddziela separator."),
                           b.layoutPanel));
    panel->addWidget(radio(QStringLiteral("rb_%1_kolumny").arg(k), kColumnsCaption,
                           QStringLiteral("Każde pole rekordu stoi w kolejnym wierszu pliku."), b.layoutPanel));
    // A child of parent and not of the panel: a section page disables the whole panel, and Qt
    // disables the children of a disabled widget with it, which would make this box unusable
    // there.
    b.skipFirst = checkBox(QStringLiteral("chb_%1_OdDrugiegoWiersza").arg(k), kSkipFirstCaption,
                           QStringLiteral("Pomija pierwszy, opisowy wiersz bloku %1.").arg(what), parent);
    return b;
}

// Wraps the edit and a "…" button in one frame that can stand as a single form row. The edit must
// already have its object name, since the button's name is derived from it and the chosen path is
// stored under it.
QFrame* browseRow(QLineEdit* edit, const QString& filter, FileRequest::Mode mode, Workspace& ws,
                  const FileChooser& chooser, QWidget* parent)
{
    auto* row = new QFrame(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    edit->setParent(row);
    auto* browse = new QToolButton(row);
    browse->setObjectName(edit->objectName() + QStringLiteral("_button"));
    browse->setText(QStringLiteral("…"));
    browse->setToolTip(QStringLiteral("Wybiera plik w oknie dialogowym."));
    // Keeps the button out of the tab order and leaves the keyboard focus in the field when it is
    // clicked.
    browse->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(edit, 1);
    layout->addWidget(browse);
    // The chooser is captured by value because the parameter is only a reference; the workspace is
    // captured by reference and must outlive the edit. With the edit as context, the connection
    // ends when the edit is destroyed.
    QObject::connect(browse, &QToolButton::clicked, edit, [edit, filter, mode, &ws, chooser] {
        FileRequest r;
        r.mode = mode;
        r.filter = filter;
        r.initial = edit->text();
        const QString chosen = chooser(r);
        // An empty name means that nothing was chosen; the field and the setting stay as they
        // were.
        if (chosen.isEmpty())
            return;
        // QLineEdit::setText() does not emit textEdited(), so a handler listening for typing would
        // miss the new path. It is therefore written to the workspace here as well.
        ws.setControlText(edit->objectName(), chosen);
        edit->setText(chosen);
    });
    return row;
}

} // namespace

QString mappingHelpText()
{
    QStringList lines;
    // fromUtf16() without a length reads up to the terminating zero, so an empty literal becomes a
    // blank line. The join puts breaks between the lines only, with none after the last.
    for (const char16_t* l : kHelpLines)
        lines << QString::fromUtf16(l);
    return lines.join(u'\n');
}

// Lays out the source choice, block markers and row layout of the header on the left and the
// mapping grid on the right. The workspace and the prompter are used by reference, so they must
// outlive the page.
QWidget* createHeaderImportPage(Workspace& ws, Prompter& prompter, const FileChooser& chooser)
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("ts_Konfigurator"));

    auto* files = new QGroupBox(QStringLiteral(" Ustawienie plików "), page);
    files->setObjectName(QStringLiteral("gb_Pliki"));
    auto* filesLayout = new QVBoxLayout(files);
    filesLayout->addWidget(checkBox(QStringLiteral("chb_wyroznik"),
                                    QStringLiteral("Pierwsza linia wspólnego w pliku zawiera:"),
                                    QStringLiteral("Import sprawdza, czy pierwsza linia wspólnego pliku zawiera "
                                                   "podany tekst."),
                                    files));
    filesLayout->addWidget(lineEdit(QStringLiteral("edx_Wyroznik"),
                                    QStringLiteral("Tekst, który musi zawierać pierwsza linia wspólnego pliku."),
                                    files));

    auto* header = new QGroupBox(QStringLiteral(" Import naglówka "), page);
    header->setObjectName(QStringLiteral("gb_Naglowek_Import"));
    auto* headerLayout = new QVBoxLayout(header);
    // The three sources share this box, so choosing one clears the other two and leaves the layout
    // choice in its panel alone.
    QWidget* headerSources = choiceBox(QStringLiteral("pn_nag_zrodlo"), header);
    headerSources->layout()->addWidget(radio(QStringLiteral("rb_nag_WspolnyPlik"),
                                             QStringLiteral("Wspólny plik (wszystkie dane)"),
                                             QStringLiteral("Nagłówek jest w bloku wspólnego pliku ze wszystkimi danymi."),
                                             headerSources));
    headerSources->layout()->addWidget(radio(QStringLiteral("rb_nag_OsobnyPlik"), QStringLiteral("Import z osobnego pliku"),
                                             QStringLiteral("Nagłówek jest importowany z osobnego pliku."),
                                             headerSources));
    // This name starts with rb_sp_ and not with rb_nag_ as its two neighbours do, so code that
    // looks the source buttons up by prefix has to treat it separately.
    headerSources->layout()->addWidget(radio(QStringLiteral("rb_sp_BrakPliku"), QStringLiteral("Brak danych do importu"),
                                             QStringLiteral("Nagłówek nie jest importowany."), headerSources));
    headerLayout->addWidget(headerSources);
    const BlockControls block =
        blockControls(QStringLiteral("Nag"), QStringLiteral("rb_nag_wiersz"), QStringLiteral("nagłówka"), header);
    headerLayout->addLayout(labelled(kStartLabel, block.start));
    headerLayout->addLayout(labelled(kEndLabel, block.end));
    // The cast relies on blockControls() giving the panel a QVBoxLayout.
    auto* panelLayout = static_cast<QVBoxLayout*>(block.layoutPanel->layout());
    // Unlike on a section page, the box belongs to the panel here, so disabling the panel would
    // disable it too.
    block.skipFirst->setParent(block.layoutPanel);
    block.skipFirst->setEnabled(false); // usable in the row layout only; the rules enable it
    panelLayout->addWidget(block.skipFirst);
    headerLayout->addWidget(block.layoutPanel);

    auto* left = new QVBoxLayout;
    left->addWidget(files);
    left->addWidget(header);
    left->addStretch(1);

    auto* grid = new MappingGrid(ws, MappingTable::NAG, prompter, chooser, page);
    auto* columns = new QHBoxLayout(page);
    // Stretch 0 against 1: the settings keep their preferred width and the grid takes the extra
    // width of the window.
    columns->addLayout(left, 0);
    columns->addWidget(grid, 1);
    return page;
}

// Serves every section with one layout: the key goes into the object names, and the texts come
// from the section's specification and view. The header has a page of its own because its names,
// its third source and the place of its skip box differ.
QWidget* createSectionImportPage(Workspace& ws, MappingTable section, Prompter& prompter, const FileChooser& chooser)
{
    const QString key = mappingTableKey(section);
    // The section must be present in the workspace's document, since the result is dereferenced at
    // once. The reference points into the document and is used only while the page is being built.
    const SectionSpec& n = *ws.document().section(section);
    const QString what = QString::fromUtf8(n.what);

    auto* page = new QWidget;
    const SectionView& view = sectionView(section);
    page->setObjectName(importPageName(section));
    auto* group = new QGroupBox(QString::fromUtf8(view.importGroup), page);
    group->setObjectName(QStringLiteral("gb_Import_") + key);
    auto* groupLayout = new QGridLayout(group);
    groupLayout->setVerticalSpacing(3);

    // The source choice and the layout choice each have a parent of their own.
    QWidget* sourceBox = choiceBox(QStringLiteral("pn_%1_zrodlo").arg(key), group);
    auto* sources = static_cast<QVBoxLayout*>(sourceBox->layout());
    sources->addWidget(radio(QStringLiteral("rb_%1_WspolnyPlik").arg(key), QString::fromUtf8(view.commonFile),
                             QStringLiteral("Blok %1 jest importowany ze wspólnego pliku.").arg(what), sourceBox));
    sources->addWidget(radio(QStringLiteral("rb_%1_OsobnyPlik").arg(key), QStringLiteral("Import z osobnego pliku"),
                             QStringLiteral("Blok %1 jest importowany z osobnego pliku.").arg(what), sourceBox));
    // Keeps the two buttons together at the top when the neighbouring columns are taller.
    sources->addStretch(1);

    // Only the start and end edits, the panel and the skip box come back; the panel already holds
    // its two radio buttons.
    const BlockControls block =
        blockControls(key, QStringLiteral("rb_%1_wiersze").arg(key), what, group);
    block.layoutPanel->setEnabled(false); // sections are read in the row layout only
    auto* markers = new QVBoxLayout;
    markers->addLayout(labelled(kStartLabel, block.start));
    markers->addLayout(labelled(kEndLabel, block.end));

    auto* options = new QVBoxLayout;
    options->setSpacing(2);
    options->addWidget(block.layoutPanel);
    options->addWidget(block.skipFirst);
    options->addWidget(checkBox(QStringLiteral("chb_%1_append").arg(key),
                                QStringLiteral("dołącz importowane dokumenty do listy"),
                                QStringLiteral("Import dopisuje pozycje do już wczytanych zamiast je zastąpić."),
                                group));

    groupLayout->addWidget(sourceBox, 0, 0);
    groupLayout->addLayout(markers, 0, 1);
    groupLayout->addLayout(options, 0, 2);
    // The markers are the text to be typed in, so the middle column gets the spare width.
    groupLayout->setColumnStretch(1, 1);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(group);
    layout->addWidget(new MappingGrid(ws, section, prompter, chooser, page), 1);
    return page;
}

namespace {

// "Rozpoznaj z pliku…": the code page, separator, decimal sign and date format recognised from a
// file go into their lists; what changed is shown and can be taken back with "Cofnij". Returns the
// label that says it, for the caller to place.
QLabel* addRecognition(Workspace& ws, Prompter& prompter, const FileChooser& chooser,
                    std::function<QString()> lastImportFile, QWidget* format, QFormLayout* form)
{
    auto* recognise = new QPushButton(QStringLiteral("Rozpoznaj z pliku…"), format);
    recognise->setObjectName(QStringLiteral("b_Rozpoznaj"));
    recognise->setToolTip(QStringLiteral("Rozpoznaje z pliku importu stronę kodową, separator pola, separator "
                                         "dziesiętny i format daty."));
    // In a dialog an auto-default button can be pressed by Enter; this keeps Enter in a field from
    // starting a recognition, or from undoing one below.
    recognise->setAutoDefault(false);
    auto* undo = new QPushButton(QStringLiteral("Cofnij"), format);
    undo->setObjectName(QStringLiteral("b_CofnijRozpoznanie"));
    undo->setToolTip(QStringLiteral("Przywraca ustawienia sprzed rozpoznania."));
    undo->setAutoDefault(false);
    undo->setEnabled(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(recognise);
    buttons->addWidget(undo);
    buttons->addStretch(1);
    form->addRow(buttons);
    // Created without a parent, so the caller must add it to a layout of the page;
    // createImportFilePage() puts it in the right column, outside the format group.
    auto* result = new QLabel;
    result->setObjectName(QStringLiteral("lb_Rozpoznanie"));
    // The text contains a file name and reasons from the recognition, so characters such as < must
    // be shown as they are and not read as markup.
    result->setTextFormat(Qt::PlainText);
    result->setWordWrap(true);
    result->setFrameShape(QFrame::StyledPanel);
    result->setMargin(4);
    result->hide(); // until there is something to say

    // One list that the recognition changed: its object name and the index to go back to, which is
    // negative when nothing was selected.
    struct Change
    {
        QString name;
        int before;
    };
    // Shared ownership, because both click handlers use the same list and outlive this function.
    // [=] copies the pointer, so what one handler records the other sees.
    auto changes = std::make_shared<std::vector<Change>>();
    // Searches by name at the time of the click, so the lists may be created after this function
    // is called, but they must be inside the format group. The result is null when there is no
    // such list.
    const auto combo = [format](const QString& name) { return format->findChild<QComboBox*>(name); };
    QObject::connect(recognise, &QPushButton::clicked, format, [=, &ws, &prompter] {
        FileRequest r;
        r.title = QStringLiteral("Wskaż plik importu do rozpoznania");
        r.filter = QStringLiteral("Tekstowe pliki importu [TXT,CSV]|*.TXT;*.CSV|Wszystkie pliki [*.*]|*.*");
        // Asked at each click and not once when the page is built, so the proposal follows the
        // latest import. Without a callback the dialog starts with no proposal.
        r.initial = lastImportFile ? lastImportFile() : QString();
        const QString file = chooser(r);
        if (file.isEmpty())
            return;
        ImportRecognition rec;
        // A file that cannot be recognised is reported and the handler leaves before the list of
        // changes is cleared, so an earlier recognition keeps its report and can still be undone.
        try {
            rec = recogniseImportFile(file);
        } catch (const TabuloError& e) {
            prompter.error(e.message());
            return;
        }
        // From here on "Cofnij" refers to this recognition alone; the state before an earlier one
        // can no longer be restored.
        changes->clear();
        QStringList lines{QStringLiteral("Rozpoznano z pliku %1:").arg(QFileInfo(file).fileName())};
        // Handles one setting: stores a recognised value, notes the previous one for the undo, and
        // adds a line to the report in each case, including when nothing changes.
        const auto apply = [&](const QString& name, const QString& label, std::optional<int> item, FormatItem what) {
            QComboBox* c = combo(name);
            // The certainty is a fraction shown in whole percent: 0.874 becomes 87.4 and is shown
            // as 87%.
            const QString certainty = QStringLiteral(" (pewność %1%)").arg(qRound(rec.certaintyOf(what) * 100));
            // An index outside the list counts as not recognised: with the two items of cb_koma
            // only 0 and 1 are accepted, and 2 would leave the setting alone.
            if (!item || !c || *item < 0 || *item >= c->count()) {
                lines << QStringLiteral("%1 nie rozpoznano - %2; bez zmian")
                             .arg(label, rec.why[static_cast<size_t>(what)]);
                return;
            }
            // The comparison uses the workspace and not the list on the page, because the
            // workspace value is the one that the undo has to restore.
            const int before = ws.controlIndex(name);
            if (before == *item) {
                lines << QStringLiteral("%1 %2 - bez zmian%3").arg(label, c->itemText(*item), certainty);
                return;
            }
            // Noted before the workspace is written, and only for a real change, so that an empty
            // list means there is nothing to undo.
            changes->push_back({name, before});
            // Both places are set, since QComboBox::setCurrentIndex() does not emit activated(),
            // the signal of a choice made by the user.
            ws.setControlIndex(name, *item);
            c->setCurrentIndex(*item);
            // arg() with several strings fills all the markers in one pass, so the % sign inside
            // the certainty is not taken for another marker. A negative previous index has no item
            // text and is shown as "(brak)".
            lines << QStringLiteral("%1 %2 → %3%4")
                         .arg(label, before >= 0 ? c->itemText(before) : QStringLiteral("(brak)"), c->itemText(*item),
                              certainty);
        };
        // The code page and the date format already come as list positions. The separator and the
        // decimal sign are first turned into positions by separatorItem() and decimalItem(), which
        // are called only when there is a value. The labels repeat those of the form, so the user
        // can match the report to the fields.
        apply(QStringLiteral("cb_PL"), QStringLiteral("Standard zanków :"), rec.codePage, FormatItem::Encoding);
        apply(QStringLiteral("cb_separator"), QStringLiteral("Separator pola :"),
              rec.separator ? std::optional(separatorItem(*rec.separator)) : std::nullopt, FormatItem::Separator);
        apply(QStringLiteral("cb_koma"), QStringLiteral("Sepatator dziesiętny:"),
              rec.decimal ? std::optional(decimalItem(*rec.decimal)) : std::nullopt, FormatItem::Decimal);
        apply(QStringLiteral("cb_data"), QStringLiteral("Format daty :"), rec.dateFormat, FormatItem::DateFormat);
        if (!changes->empty())
            lines << QStringLiteral("\"Cofnij\" przywraca poprzednie ustawienia.");
        result->setText(lines.join(u'\n'));
        result->show();
        // A recognition that only confirmed the settings leaves nothing to take back, so it also
        // switches off a button left enabled by an earlier one.
        undo->setEnabled(!changes->empty());
    });
    // Restores each noted index in the workspace and on the page. An index of -1 clears the
    // selection of the list. A choice made by hand in one of these lists since the recognition is
    // replaced too.
    QObject::connect(undo, &QPushButton::clicked, format, [=, &ws] {
        for (const Change& c : *changes) {
            ws.setControlIndex(c.name, c.before);
            if (QComboBox* box = combo(c.name))
                box->setCurrentIndex(c.before);
        }
        // Cleared and disabled together, so that the same undo cannot run twice; the report stays
        // and only gains a line at its end.
        changes->clear();
        result->setText(result->text() + QStringLiteral("\nZmiany cofnięto."));
        undo->setEnabled(false);
    });
    return result;
}

} // namespace

// Puts the file format and the call of the client's program on the left, and the configurator
// options, the recognition report, the help and the substitution table on the right.
// lastImportFile is passed on to the recognition, which calls it at each click; it may be empty.
QWidget* createImportFilePage(Workspace& ws, Prompter& prompter, const FileChooser& chooser,
                              std::function<QString()> lastImportFile)
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("ts_Config"));

    // "Format danych w pliku: "
    auto* format = new QGroupBox(QStringLiteral("Format danych w pliku: "), page);
    format->setObjectName(QStringLiteral("gb_Format"));
    auto* formatForm = new QFormLayout(format);
    formatForm->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    formatForm->setVerticalSpacing(3);
    const auto addCombo = [format, formatForm](const QString& label, const QString& name, const QStringList& items,
                                               const QString& tip) {
        QComboBox* c = comboBox(name, items, tip, format);
        auto* l = new QLabel(label, format);
        l->setBuddy(c);
        l->setToolTip(tip);
        formatForm->addRow(l, c);
    };
    // separatorItem() must agree with this order: 0 is the tabulator, 1 the vertical line, 2 the
    // semicolon and 3 the comma.
    addCombo(QStringLiteral("Separator pola :"), QStringLiteral("cb_separator"),
             {QStringLiteral("#9 - tabulator"), QStringLiteral("| - pionowa linia"), QStringLiteral("; - semicolon"),
              QStringLiteral(", - koma")},
             QStringLiteral("Znak, który oddziela pola w wierszu pliku importu."));
    addCombo(QStringLiteral("Sepatator dziesiętny:"), QStringLiteral("cb_koma"),
             {QStringLiteral(", - (przecinek)"), QStringLiteral(". - (kropka)")},
             QStringLiteral("Znak, który oddziela część dziesiętną liczb w pliku importu."));
    // The recognition sets these positions directly: a date format of 1 selects RRRR-MM-DD.
    addCombo(QStringLiteral("Format daty :"), QStringLiteral("cb_data"),
             {QStringLiteral("DD-MM-RRRR"), QStringLiteral("RRRR-MM-DD"), QStringLiteral("DDMMRRRR"),
              QStringLiteral("RRRRMMDD")},
             QStringLiteral("Układ dat w pliku importu i w parametrach wywołania aplikacji."));
    addCombo(QStringLiteral("Standard zanków :"), QStringLiteral("cb_PL"),
             {QStringLiteral("Windows 1250"), QStringLiteral("UFT-8"), QStringLiteral("DOS-CP852")},
             QStringLiteral("Strona kodowa, w której zapisano plik importu."));
    formatForm->addRow(new QLabel(QStringLiteral("Pole logiczne Boolean:"), format));
    const auto addEdit = [format, formatForm](const QString& label, const QString& name, const QString& tip) {
        QLineEdit* e = lineEdit(name, tip, format);
        auto* l = new QLabel(label, format);
        l->setBuddy(e);
        l->setToolTip(tip);
        formatForm->addRow(l, e);
    };
    addEdit(QStringLiteral("Prawda:"), QStringLiteral("edx_TRUE"),
            QStringLiteral("Słowa oznaczające prawdę w polu logicznym, każde zakończone średnikiem."));
    addEdit(QStringLiteral("Fałsz:"), QStringLiteral("edx_FALSE"),
            QStringLiteral("Słowa oznaczające fałsz w polu logicznym, każde zakończone średnikiem."));
    formatForm->addRow(checkBox(QStringLiteral("chb_FloatZeroExNull"), QStringLiteral("Float = 0.00  ustaw  <null>"),
                                QStringLiteral("Kwota równa zero nie jest zapisywana, pole zostaje puste."),
                                format));
    // Called after the other rows are added, so that its buttons stand at the bottom of the form.
    QLabel* recognised = addRecognition(ws, prompter, chooser, std::move(lastImportFile), format, formatForm);

    // " Ustawienie konfiguratora  "
    auto* configurator = new QGroupBox(QStringLiteral(" Ustawienie konfiguratora  "), page);
    configurator->setObjectName(QStringLiteral("gb_Konfigurator"));
    auto* configuratorLayout = new QVBoxLayout(configurator);
    configuratorLayout->setSpacing(1);
    configuratorLayout->addWidget(checkBox(QStringLiteral("chb_zaslon"), QStringLiteral("zasłoń zakładki konfiguracji"),
                                           QStringLiteral("Od następnego uruchomienia zakładki konfiguracji będą "
                                                          "ukryte."),
                                           configurator));
    configuratorLayout->addWidget(
        new QLabel(QStringLiteral("Zakładki będą widoczne po uruchomieniu programu z opcją \"-k\""), configurator));
    auto* cnf = new QLabel(QStringLiteral("parmater \"-cnf:nn\" - praca wg innej konfiguracji"), configurator);
    cnf->setObjectName(QStringLiteral("Label_cnf"));
    configuratorLayout->addWidget(cnf);

    // " Wywołanie 'aplikacji' "
    auto* exe = new QGroupBox(QStringLiteral(" Wywołanie 'aplikacji' "), page);
    exe->setObjectName(QStringLiteral("gb_Exe"));
    auto* exeForm = new QFormLayout(exe);
    exeForm->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    exeForm->setVerticalSpacing(3);
    exeForm->addRow(checkBox(QStringLiteral("chb_Imp_Application"), QStringLiteral("Importuj poprzez wywołanie aplikacji"),
                             QStringLiteral("Wszystkie dane są importowane z pliku, który zapisuje wywołana "
                                            "aplikacja klienta."),
                             exe));
    // The label's buddy is the edit, while the form gets the row: for a file that is the frame
    // around edit and button, for the parameters the edit itself.
    const auto addFileRow = [exe, exeForm](const QString& label, QLineEdit* edit, QWidget* row) {
        auto* l = new QLabel(label, exe);
        l->setBuddy(edit);
        l->setToolTip(edit->toolTip());
        exeForm->addRow(l, row);
    };
    QLineEdit* application = lineEdit(QStringLiteral("fn_Imp_Aplikacja"),
                                      QStringLiteral("Program klienta, który zapisuje plik wymiany danych."), exe);
    addFileRow(QStringLiteral("Aplikacja klienta:"), application,
               browseRow(application, QStringLiteral("Aplikacje  (*.exe)|*.exe|Aplikacje (*.BAT)|*.bat"),
                         FileRequest::Mode::Open, ws, chooser, exe));
    QLineEdit* exchange = lineEdit(QStringLiteral("fn_Imp_PlikWymiany"),
                                   QStringLiteral("Plik zapisany przez aplikację klienta, który zostanie zaimportowany."),
                                   exe);
    // The exchange file is written by the client's program: it need not exist yet.
    addFileRow(QStringLiteral("Plik wymiany danych:"), exchange,
               browseRow(exchange, QStringLiteral("Plik wymiany danych |*.txt;*.cvd"), FileRequest::Mode::Save, ws,
                         chooser, exe));
    // The tooltip is shown as written: %0:s, %1:s and %2:s explain the markers to the user and are
    // not places for arg().
    QLineEdit* params =
        lineEdit(QStringLiteral("e_Params"), QStringLiteral("%0:s = DataOd; %1:s = DataDo; %2:s = PlikWyminay"), exe);
    addFileRow(QStringLiteral("Przekazane parametry:"), params, params);

    auto* left = new QVBoxLayout;
    left->setSpacing(3);
    left->addWidget(format);
    left->addWidget(exe);
    left->addStretch(1);

    // The help text and the substitution table.
    auto* right = new QVBoxLayout;
    right->setSpacing(2);
    right->addWidget(configurator);
    // Takes up no room while it is hidden, so the help moves down only once there is a report.
    right->addWidget(recognised);
    auto* help = new QPlainTextEdit(page);
    help->setObjectName(QStringLiteral("Memo_Help"));
    help->setReadOnly(true);
    // Wrapping would break the alignment of the examples; long lines are scrolled sideways
    // instead.
    help->setLineWrapMode(QPlainTextEdit::NoWrap);
    help->setToolTip(QStringLiteral("Opis kolumn tabel połączeń i składni wartości domyślnych oraz warunków."));
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Consolas is tried first and the system's fixed font next; the style hint steers Qt to
    // another typewriter font if neither is found.
    fixed.setFamilies({QStringLiteral("Consolas"), fixed.family()});
    fixed.setStyleHint(QFont::TypeWriter);
    fixed.setPixelSize(12);
    help->setFont(fixed);
    help->setPlainText(mappingHelpText());
    auto* helpLabel = new QLabel(QStringLiteral("Nieco wyjaśnień:"), page);
    helpLabel->setBuddy(help);
    right->addWidget(helpLabel);
    // The help and the grid share the spare height 3 to 2: of 500 spare pixels the help gets about
    // 300 and the grid about 200.
    right->addWidget(help, 3);
    right->addWidget(new MappingGrid(ws, MappingTable::DEF, prompter, chooser, page), 2);

    auto* columns = new QHBoxLayout(page);
    columns->addLayout(left, 0);
    // Joining the page's layout is what gives the recognition label its parent, and with it an
    // owner that deletes it.
    columns->addLayout(right, 1);
    return page;
}

} // namespace tabulo::ui
