/*
 * Shows the inputs of one WalidatorXML in a dialog, runs it, and keeps the inputs and the window's
 * placement in a settings file. The state lives in m_walidator.inputs: showState copies it into
 * the controls, and an edit copies the controls back through collectInputs. During a validation
 * the changed callback refreshes the cursor and the button. storeSettings collects from the
 * controls first, so code that sets the inputs directly must call showState or lose the change.
 * restoreSettings replaces all inputs, so on a window to be shown it belongs before presetJpkFile.
 */
#include "validatorwindow.h"

#include "core/prompter.h"
#include "schema/httpdownload.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace tabulo::ui {

QString stageCaption(schema::ValidationStage stage)
{
    // Ready leaves the switch and shares the idle caption below with a value that has no case.
    switch (stage) {
    case schema::ValidationStage::ReadingXml:
        return QStringLiteral("Wczytywanie pliku XML ...");
    case schema::ValidationStage::CheckingIxmldom:
        return QStringLiteral("Weryfikacja f(IXML) XML ...");
    case schema::ValidationStage::CheckingMsxml6:
        return QStringLiteral("Weryfikacja f(MsOle) XML ...");
    case schema::ValidationStage::Ready:
        break;
    }
    return QStringLiteral("Walidatuj");
}

namespace {

// Captions and patterns alternate, parted by "|": here two pairs, the XML files and everything.
const QString kXmlFilter = QStringLiteral("Pliki XML|*.XML|Wszystkie (*.*)|*.*");
const QString kXsdFilter = QStringLiteral("Schemat XSD|*.XSD|Wszystkie (*.*)|*.*");

// A caption above its control, shown as typed (the schema's caption holds "<Dokument>").
QLabel* captionFor(QWidget* control, const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // The name derives from the control's, so the control must have its object name before this
    // call; fileRow relies on the same order.
    label->setObjectName(control->objectName() + QStringLiteral("_label"));
    label->setTextFormat(Qt::PlainText);
    label->setBuddy(control);
    return label;
}

} // namespace

// Members are initialised in the order of their declaration, so m_options is filled before
// m_walidator is built from it. The parameter options has been moved from by then and must not be
// used instead. The prompter is held by reference and has to outlive the window, whose destructor
// may still report an error through it.
ValidatorWindow::ValidatorWindow(Prompter& prompter, schema::ValidationOptions options, FileChooser chooser,
                                 QWidget* parent)
    : QDialog(parent), m_prompter(prompter), m_options(std::move(options)), m_chooser(std::move(chooser)),
      m_walidator(prompter, m_options)
{
    setObjectName(QStringLiteral("Form_WalidatorXML"));
    setWindowTitle(QStringLiteral("qzWalidatorXML (0.3)"));
    setSizeGripEnabled(true);

    auto* layout = new QVBoxLayout(this);
    auto fileRow = [this](QLineEdit* edit, const QString& filter) {
        auto* row = new QHBoxLayout;
        row->setSpacing(2);
        auto* button = new QToolButton(this);
        button->setObjectName(edit->objectName() + QStringLiteral("_button"));
        button->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
        button->setToolTip(QStringLiteral("..."));
        // Keeps the browse buttons out of the Tab order, which then runs from field to field.
        button->setFocusPolicy(Qt::NoFocus);
        // The filter is captured by value, as the click comes long after fileRow has returned.
        connect(button, &QToolButton::clicked, this, [this, edit, filter] { browse(edit, filter); });
        row->addWidget(edit, 1);
        row->addWidget(button);
        return row;
    };

    m_xmlFile = new QLineEdit(this);
    m_xmlFile->setObjectName(QStringLiteral("JvFilenameEdit_XML"));
    layout->addWidget(captionFor(m_xmlFile, QStringLiteral("Plik XML"), this));
    layout->addLayout(fileRow(m_xmlFile, kXmlFilter));

    m_nameSpace = new QLineEdit(this);
    m_nameSpace->setObjectName(QStringLiteral("ed_NameSpace"));
    layout->addWidget(captionFor(m_nameSpace, QStringLiteral("NameSpace"), this));
    layout->addWidget(m_nameSpace);

    m_schema = new QLineEdit(this);
    m_schema->setObjectName(QStringLiteral("fn_ShematXSD"));
    layout->addWidget(captionFor(m_schema, QStringLiteral("Schemat XSD (Jeżeli nie ma w bloku <Dokument>)"), this));
    layout->addLayout(fileRow(m_schema, kXsdFilter));

    m_getFromXml = new QCheckBox(QStringLiteral("Pobierz NameSpace i Schemat XSD z pliku XML"), this);
    m_getFromXml->setObjectName(QStringLiteral("cbh_GetFromXML"));
    layout->addWidget(m_getFromXml);

    auto* bottom = new QHBoxLayout;
    auto* method = new QGroupBox(QStringLiteral("Metoda walidacji"), this);
    method->setObjectName(QStringLiteral("rg_MetodaWalidacji"));
    auto* methodLayout = new QHBoxLayout(method);
    m_msxml6 = new QRadioButton(QStringLiteral("MSXML6"), method);
    m_msxml6->setObjectName(QStringLiteral("xsd_1"));
    m_ixmldom = new QRadioButton(QStringLiteral("IXMLDOM"), method);
    m_ixmldom->setObjectName(QStringLiteral("xsd_2"));
    methodLayout->addWidget(m_msxml6);
    methodLayout->addWidget(m_ixmldom);
    bottom->addWidget(method);

    auto* side = new QVBoxLayout;
    m_noDek = new QCheckBox(QStringLiteral("inny niż deklaracje"), this);
    m_noDek->setObjectName(QStringLiteral("chb_noDek"));
    m_validate = new QPushButton(QStringLiteral("Walidatuj"), this);
    m_validate->setObjectName(QStringLiteral("b_Walidatuj"));
    // In a dialog an auto-default button is pressed by Enter; without this, Enter in a file field
    // could start a validation.
    m_validate->setAutoDefault(false);
    side->addStretch(1);
    side->addWidget(m_noDek);
    side->addWidget(m_validate);
    bottom->addStretch(1);
    bottom->addLayout(side);
    layout->addLayout(bottom);
    layout->addStretch(1);

    // Fills the controls before the signals are connected; from then on m_showing does the
    // guarding.
    showState();
    for (QLineEdit* edit : {m_xmlFile, m_nameSpace, m_schema})
        connect(edit, &QLineEdit::textChanged, this, [this] { collectInputs(); });
    for (QAbstractButton* box : std::initializer_list<QAbstractButton*>{m_getFromXml, m_msxml6, m_ixmldom, m_noDek})
        connect(box, &QAbstractButton::toggled, this, [this] { collectInputs(); });
    connect(m_validate, &QPushButton::clicked, this, [this] {
        // The inputs are collected once more before the run, and afterwards the cursor and the
        // controls are set again, whatever state the last changed call left them in.
        collectInputs();
        m_walidator.validate();
        m_cursor.set(false);
        showState();
    });

    // Each step of a validation shows itself at once: the button's caption is the progress.
    m_walidator.changed = [this] {
        m_cursor.set(m_walidator.busy);
        showState();
        // No user input meanwhile: the window must not close under the running validation.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };

    // The layout may ask for more than 350 x 184, and then its own minimum wins.
    setMinimumSize(layout->minimumSize().expandedTo(QSize(350, 184)));
    resize(sizeHint().expandedTo(QSize(460, 0)));
}

ValidatorWindow::~ValidatorWindow()
{
    // The callback captures this and touches the controls, so it is detached before they are
    // destroyed.
    m_walidator.changed = nullptr;
    m_cursor.set(false);
    if (!m_restored || isVisible() || !m_everShown)
        storeSettings();
}

void ValidatorWindow::showState()
{
    const schema::ValidatorInputs& in = m_walidator.inputs;
    // Without the guard, the first setText would call collectInputs, which would write the old
    // texts of the other controls over inputs not yet shown.
    m_showing = true;
    // setText moves the text cursor to the end and drops the undo history, so a field that already
    // matches is left alone; otherwise typing would be disturbed at each refresh.
    if (m_xmlFile->text() != in.xmlFile)
        m_xmlFile->setText(in.xmlFile);
    if (m_nameSpace->text() != in.nameSpace)
        m_nameSpace->setText(in.nameSpace);
    if (m_schema->text() != in.schemaXsd)
        m_schema->setText(in.schemaXsd);
    m_getFromXml->setChecked(in.getFromXml);
    // The radio buttons exclude each other; the validator's two flags are shown as one choice.
    if (in.msxml6 && !in.ixmldom)
        m_msxml6->setChecked(true);
    else
        m_ixmldom->setChecked(true);
    m_noDek->setChecked(in.noDek);
    m_validate->setText(stageCaption(m_walidator.stage));
    // The button is enabled in the Ready stage alone, which blocks a second run and gives browse
    // its test for a running validation.
    m_validate->setEnabled(m_walidator.stage == schema::ValidationStage::Ready);
    m_showing = false;
    emit stateShown();
}

void ValidatorWindow::collectInputs()
{
    if (m_showing)
        return;
    schema::ValidatorInputs& in = m_walidator.inputs;
    in.xmlFile = m_xmlFile->text();
    in.nameSpace = m_nameSpace->text();
    in.schemaXsd = m_schema->text();
    in.getFromXml = m_getFromXml->isChecked();
    // Exactly one radio button is checked once the window is filled, so flags loaded as both set
    // or both clear come back as ixmldom alone.
    in.msxml6 = m_msxml6->isChecked();
    in.ixmldom = m_ixmldom->isChecked();
    in.noDek = m_noDek->isChecked();
}

void ValidatorWindow::browse(QLineEdit* edit, const QString& filter)
{
    // Calling an empty std::function throws, hence the first test.
    if (!m_chooser || !m_validate->isEnabled())
        return;
    FileRequest request;
    request.filter = filter;
    request.initial = edit->text();
    const QString file = m_chooser(request);
    // An empty name means that no file was chosen, and the field keeps its text. A chosen one
    // reaches the validator's inputs through textChanged.
    if (!file.isEmpty())
        edit->setText(QDir::toNativeSeparators(file));
}

void ValidatorWindow::presetJpkFile(const QString& fileName, const DocumentSpec& document)
{
    schema::ValidatorInputs& in = m_walidator.inputs;
    in.xmlFile = fileName;
    // Compared by address: a copy of the JPK_KR(1) specification counts as another document.
    if (&document != &jpkKr1()) {
        // The JPK_KR(1) schema file in the folder is no schema of this document: the file names its own.
        in.schemaXsd.clear();
        in.nameSpace.clear();
        in.getFromXml = true;
        showState();
        return;
    }
    const QString local = QDir(schema::schemasDirOf(m_options)).filePath(schema::kSchemaFileName);
    // Without the local schema file, the schema, namespace and check box keep what they held.
    if (QFileInfo::exists(local)) {
        in.schemaXsd = QFileInfo(local).absoluteFilePath();
        in.getFromXml = false;
    }
    showState();
}

bool ValidatorWindow::restoreSettings()
{
    // Set before anything can fail, so that the first showing does not read again and overwrite
    // later edits.
    m_restored = true;
    if (m_options.settingsFile.isEmpty())
        return false;
    schema::ValidatorSettings settings;
    const bool read = schema::loadValidatorSettings(m_options.settingsFile, settings);
    // Taken over even when the read failed; the controls then show whatever settings holds after
    // the attempt.
    m_walidator.inputs = settings.inputs;
    showState();
    const QRect& p = settings.placement;
    if (read && p.isValid()) {
        // The size is restored even when the position is not. With a single screen 1920 wide, a
        // window stored at (1920, 0) is tested at (1928, 8), finds no screen and is not moved.
        resize(p.size().expandedTo(minimumSize()));
        // A place on a screen that is gone would hide the window.
        if (QGuiApplication::screenAt(p.topLeft() + QPoint(8, 8)) != nullptr)
            move(p.topLeft());
    }
    return read;
}

bool ValidatorWindow::storeSettings()
{
    if (m_options.settingsFile.isEmpty())
        return false;
    schema::ValidatorSettings settings;
    if (m_everShown) {
        // pos() and move() both count the window frame while size() and resize() both leave it
        // out, so storing and restoring does not shift the window.
        settings.placement = QRect(pos(), size());
    } else {
        schema::ValidatorSettings stored;
        schema::loadValidatorSettings(m_options.settingsFile, stored);
        settings.placement = stored.placement;
    }
    // The controls are the source here, not the inputs as they stand.
    collectInputs();
    settings.inputs = m_walidator.inputs;
    QString reason;
    if (schema::saveValidatorSettings(m_options.settingsFile, settings, &reason))
        return true;
    m_prompter.error(schema::validatorSettingsFailure(m_options.settingsFile, reason));
    return false;
}

void ValidatorWindow::showEvent(QShowEvent* event)
{
    // Runs before the base class handles the event. Later showings find m_restored set and keep
    // the current inputs.
    if (!m_restored)
        restoreSettings();
    m_everShown = true;
    QDialog::showEvent(event);
}

void ValidatorWindow::done(int result)
{
    // Stores before the base class hides the dialog, and for a rejected dialog too. The destructor
    // then finds it restored, shown and hidden, and does not write a second time.
    storeSettings();
    QDialog::done(result);
}

bool verifyInWindow(QWidget* parent, const QString& fileName, Prompter& prompter,
                    const schema::ValidationOptions& options, const DocumentSpec& document)
{
    ValidatorWindow window(
        prompter, options, [parent](const FileRequest& r) { return showFileDialog(parent, r); }, parent);
    // The old settings are not read here: inputs that the preset leaves alone keep the validator's
    // initial values. The verdict is computed first, then the window's destructor stores the
    // inputs.
    window.presetJpkFile(fileName, document);
    return window.walidator().Weryfikacja2();
}

} // namespace tabulo::ui
