/*
 * Takes the user from a JPK_KR(1) configuration to a new JPK_KR_PD one. A modal dialog checks the
 * typed name at every change and hands back only that name; it writes nothing to disk. A separate
 * writer claims the settings file, derives the new session from the old workspace and saves it,
 * repeating the check that the file is absent because time passes between the two. A note placed
 * on a mapping page then shows for as long as the entries table still equals its defaults.
 */
#include "newconfiguration.h"

#include "import/mappingsession.h"
#include "import/mappingtables.h"
#include "jpk/pdconvert.h"
#include "mappinggrid.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace tabulo::ui {

namespace {

// Characters no settings file name may hold on either system the configurations travel between.
const QString kForbidden = QStringLiteral("\\/:*?\"<>|");

// A name's file name stays within what a file system takes.
constexpr qsizetype kMaxFileNameBytes = 255;

} // namespace

// Works on a copy, so the other options of cl carry over and the caller's object stays as it was.
// Passing {} gives the settings file name that follows from the name alone.
CommandLine namedCommandLine(const CommandLine& cl, const QString& name)
{
    CommandLine named = cl;
    named.hasCnf = true;
    named.cnf = name;
    return named;
}

// Returns the first problem found, or an empty string when the name can be used. The checks on the
// text come before the file name is built, so a name holding a path separator is refused before it
// becomes part of a path.
QString newConfigurationProblem(const QString& folder, const QString& name)
{
    if (name.trimmed().isEmpty())
        return QStringLiteral("Podaj nazwę nowej konfiguracji.");
    // Refused rather than trimmed, so that the name the dialog returns is exactly the one checked
    // here.
    if (name != name.trimmed())
        return QStringLiteral("Nazwa konfiguracji nie może zaczynać się ani kończyć odstępem.");
    const auto unusable = [](QChar c) { return c.category() == QChar::Other_Control || kForbidden.contains(c); };
    // Splitting on an empty separator gives the single characters plus an empty piece at each end;
    // skipping the empty ones leaves the nine characters to be listed with spaces between them.
    if (std::any_of(name.begin(), name.end(), unusable))
        return QStringLiteral("Nazwa konfiguracji nie może zawierać znaków %1 ani znaków sterujących.")
            .arg(kForbidden.split(QString(), Qt::SkipEmptyParts).join(u' '));
    const QString fileName = namedCommandLine({}, name).settingsFileName();
    // The limit counts encoded bytes of the whole file name, not letters typed: in UTF-8 "ą" takes
    // two bytes, so 130 of them make 260 and are refused.
    if (QFile::encodeName(fileName).size() > kMaxFileNameBytes)
        return QStringLiteral("Nazwa konfiguracji jest za długa na nazwę pliku.");
    const QFileInfo file(QDir(folder).filePath(fileName));
    // exists() follows links and is false for one whose target is gone, so isSymLink() is needed
    // to catch that case. The two-argument arg() fills both places in one pass, which keeps a "%2"
    // typed in the name from being replaced.
    if (file.exists() || file.isSymLink())
        return QStringLiteral("Konfiguracja %1 już istnieje (plik %2) - podaj inną nazwę.")
            .arg(name, QDir::toNativeSeparators(file.filePath()));
    return {};
}

// Returns false on failure, with the explanation in reason, which may be null for the refusals
// made here. kr1 is only read; the result is built in a workspace of its own.
bool writeDerivedConfiguration(const Workspace& kr1, const CommandLine& cl, const QString& path, QString* reason)
{
    const auto fail = [reason](const QString& why) {
        if (reason)
            *reason = why;
        return false;
    };
    Workspace pd(jpkKrPd());
    SettingsFile settings;
    // Held while it is made, so that a program started on the name meanwhile does not write it too.
    switch (settings.claim(path)) {
    case SettingsFile::Claim::Taken:
        break;
    case SettingsFile::Claim::InUse:
        return fail(QStringLiteral("Plik jest używany przez inny uruchomiony program."));
    case SettingsFile::Claim::NoLock:
        return fail(QStringLiteral("W folderze %1 nie można zapisywać.")
                        .arg(QDir::toNativeSeparators(QFileInfo(path).absolutePath())));
    }
    // Looked up only after the claim succeeded: the file may have appeared since the name was
    // checked, and an existing configuration must not be overwritten.
    const QFileInfo file(path);
    if (file.exists() || file.isSymLink())
        return fail(QStringLiteral("Plik już istnieje."));
    // The order matters: the session is loaded first so that loading cannot replace what is
    // derived from kr1, and pd is stored into settings before the save, which sees settings alone.
    loadSession(pd, settings, cl, path);
    jpk::deriveConfiguration(kr1, pd);
    storeSession(pd, settings);
    return settings.save(reason);
}

NewConfigurationDialog::NewConfigurationDialog(const QString& folder, QWidget* parent)
    : QDialog(parent), m_folder(folder)
{
    setObjectName(QStringLiteral("Form_NowaKonfiguracja"));
    setWindowTitle(QStringLiteral("Nowa konfiguracja JPK_KR_PD"));
    auto* layout = new QVBoxLayout(this);
    auto* about = new QLabel(
        QStringLiteral("Nowa konfiguracja JPK_KR_PD powstanie z bieżących ustawień JPK_KR(1): znaczniki bloków, "
                       "strona kodowa, separatory, aplikacja klienta, dane podmiotu oraz tabele połączeń "
                       "nagłówka, ZOiS i Dziennika. Tabela połączeń zapisów na kontach zaczyna od ustawień "
                       "domyślnych.\n\nBieżące ustawienia zostaną zapisane, a okno otworzy nową konfigurację."),
        this);
    about->setObjectName(QStringLiteral("lb_Opis"));
    about->setWordWrap(true);
    layout->addWidget(about);

    auto* form = new QFormLayout;
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("ed_NazwaKonfiguracji"));
    m_name->setToolTip(QStringLiteral("Nazwa, pod którą konfigurację wywołuje się parametrem -cnf:NAZWA."));
    form->addRow(QStringLiteral("Nazwa konfiguracji:"), m_name);
    m_file = new QLabel(this);
    m_file->setObjectName(QStringLiteral("lb_PlikKonfiguracji"));
    m_file->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(QStringLiteral("Plik ustawień:"), m_file);
    layout->addLayout(form);

    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("lb_Problem"));
    m_problem->setWordWrap(true);
    m_problem->setStyleSheet(QStringLiteral("color: #b00000;"));
    // Room for the longest refusal, so that the dialog keeps its size while the name is typed.
    m_problem->setMinimumHeight(3 * m_problem->fontMetrics().lineSpacing());
    // A label centres its text vertically by default, which would leave a short message floating
    // in the reserved space.
    m_problem->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(m_problem);
    layout->addStretch(1);

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Utwórz"));
    m_buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("b_Utworz"));
    m_buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Anuluj"));
    m_buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("b_Anuluj"));
    layout->addWidget(m_buttons);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_name, &QLineEdit::textChanged, this, &NewConfigurationDialog::check);
    setMinimumWidth(480);
    // textChanged fires only on a change, so the first state, with the button disabled and a
    // sample path, has to be set here.
    check();
}

QString NewConfigurationDialog::name() const { return m_name->text(); }

// Brings the message, the file path and the button in line with the current text. For an empty
// name the message is blank, yet problem is not, so the button stays disabled.
void NewConfigurationDialog::check()
{
    const QString problem = newConfigurationProblem(m_folder, name());
    // An empty name is no fault yet: the button waits for one.
    m_problem->setText(name().isEmpty() ? QString() : problem);
    m_file->setText(QDir::toNativeSeparators(
        QDir(m_folder).filePath(namedCommandLine({}, name().isEmpty() ? QStringLiteral("NAZWA") : name())
                                    .settingsFileName())));
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(problem.isEmpty());
}

// Blocks until the dialog closes and gives nullopt on cancel. An accepted name has passed the
// check made at its last change.
std::optional<QString> NewConfigurationDialog::ask(QWidget* parent, const QString& folder)
{
    NewConfigurationDialog dialog(folder, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.name();
}

namespace {

// Whether a section's lines carry one side each, so that a two-sided mapping cannot serve them.
bool oneSided(const SectionSpec& s)
{
    // One field with a non-zero *branch is enough; a section without fields does not count as
    // one-sided.
    return std::any_of(s.fields.begin(), s.fields.end(), [](const FieldSpec& f) { return *f.branch; });
}

} // namespace

// Does nothing unless the grid's section is one-sided, the page has a QVBoxLayout and the table
// has a ledger. ws and the ledger must outlive the note, since its update keeps referring to both.
void addDefaultMappingNote(QWidget* page, MappingGrid& grid, Workspace& ws)
{
    const SectionSpec* section = ws.document().section(grid.table());
    auto* layout = qobject_cast<QVBoxLayout*>(page->layout());
    LedgerTable* ledger = ledgerFor(ws, grid.table());
    if (!section || !oneSided(*section) || !layout || !ledger)
        return;
    auto* note = new QLabel(
        QStringLiteral("Tabela połączeń zapisów ma ustawienia domyślne: linia zapisu JPK_KR(1) ma dwa konta "
                       "(Winien i Ma), a linia JPK_KR_PD jedno, więc tabeli nie przeniesiono z konfiguracji "
                       "JPK_KR(1). Zapisy z pliku JPK_KR(1) wczytasz poleceniem „Importuj z pliku JPK_KR(1)…” "
                       "(menu Plik)."),
        page);
    note->setObjectName(QStringLiteral("lb_DomyslneZapisy"));
    note->setWordWrap(true);
    note->setStyleSheet(
        QStringLiteral("QLabel { background: #fff8d0; border: 1px solid #d8c060; padding: 2px 4px; }"));
    layout->insertWidget(1, note);
    // Defaults are applied to a copy of the current table, so the user's mapping is untouched.
    // Comparing the serialized bytes makes the note follow content, not history: changing one cell
    // hides it, and typing the old value back shows it again.
    const auto update = [note, &ws, ledger, table = grid.table()] {
        StringGrid defaults = ws.mappingTable(table);
        setSectionDefaults(defaults, *ledger);
        const StringGrid& now = ws.mappingTable(table);
        note->setVisible(ccvBytes(now, CellBytes::Utf8) == ccvBytes(defaults, CellBytes::Utf8));
    };
    // Whatever changes the table: a cell typed, a restore, "Domyślne" or "Wczytaj".
    const MappingModel* model = grid.model();
    // The note is the context object of these connections, so they end with it and update never
    // reaches a deleted label.
    QObject::connect(model, &QAbstractItemModel::modelReset, note, update);
    QObject::connect(model, &QAbstractItemModel::layoutChanged, note, update);
    QObject::connect(model, &QAbstractItemModel::dataChanged, note, update);
    QObject::connect(model, &QAbstractItemModel::rowsInserted, note, update);
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, note, update);
    update();
}

} // namespace tabulo::ui
