#pragma once

#include "waitcursor.h"

#include "core/documentstructure.h"
#include "filedialogs.h"
#include "schema/validator.h"

#include <QDialog>

class QAbstractButton;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace tabulo {
class Prompter;
}

namespace tabulo::ui {

/// The validate button's caption for a stage of the validation.
[[nodiscard]] QString stageCaption(schema::ValidationStage stage);

/// The validator window (TForm_WalidatorXML): the seven inputs of one validation, the button that
/// runs the chosen method and doubles as its progress indicator. A view over one WalidatorXML.
class ValidatorWindow : public QDialog
{
    Q_OBJECT
public:
    /// The window over options' schema folder; "ustawienia.xml" is options.settingsFile (empty:
    /// the window keeps no settings). Browse buttons ask through chooser.
    ValidatorWindow(Prompter& prompter, schema::ValidationOptions options, FileChooser chooser,
                    QWidget* parent = nullptr);
    ~ValidatorWindow() override;

    /// The validator the window shows.
    [[nodiscard]] schema::WalidatorXML& walidator() { return m_walidator; }
    /// The settings file the window reads and writes (empty: none).
    [[nodiscard]] const QString& settingsFile() const { return m_options.settingsFile; }

    /// Reads the inputs and placement from the settings file; the first showing does it when
    /// nothing has yet. True when the file was read.
    bool restoreSettings();
    /// Writes the inputs and placement to the settings file. A window never shown keeps the
    /// placement the file holds.
    bool storeSettings();

    /// Fills the inputs for a written JPK_KR file: its name and, when the schema folder holds
    /// "Schemat_JPK_KR(1)_v1-0.xsd", that schema with cbh_GetFromXML cleared.
    /// For another document than JPK_KR(1) the schema is taken from the file (cbh_GetFromXML set).
    void presetJpkFile(const QString& fileName, const DocumentSpec& document = jpkKr1());
    /// Shows the validator's inputs and button state in the controls.
    void showState();

    [[nodiscard]] QPushButton* validateButton() const { return m_validate; }
    [[nodiscard]] QLineEdit* xmlFileEdit() const { return m_xmlFile; }
    [[nodiscard]] QLineEdit* schemaEdit() const { return m_schema; }

signals:
    /// The controls now show the validator's state (after every change during a validation).
    void stateShown();

public slots:
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void collectInputs();
    void browse(QLineEdit* edit, const QString& filter);

    Prompter& m_prompter;
    schema::ValidationOptions m_options;
    FileChooser m_chooser;
    schema::WalidatorXML m_walidator;

    QLineEdit* m_xmlFile = nullptr;
    QLineEdit* m_nameSpace = nullptr;
    QLineEdit* m_schema = nullptr;
    QCheckBox* m_getFromXml = nullptr;
    QRadioButton* m_msxml6 = nullptr;
    QRadioButton* m_ixmldom = nullptr;
    QCheckBox* m_noDek = nullptr;
    QPushButton* m_validate = nullptr;

    bool m_restored = false;
    bool m_everShown = false;
    bool m_showing = false;   // controls are being filled from the validator
    WaitCursor m_cursor;
};

/// Validates a written JPK_KR file as WeryfikujPlikJPK does, through a validator window that is
/// never shown: method IXMLDOM, the verdict through the prompter, the last inputs left in the
/// settings file. Returns the verdict.
bool verifyInWindow(QWidget* parent, const QString& fileName, Prompter& prompter,
                    const schema::ValidationOptions& options, const DocumentSpec& document = jpkKr1());

} // namespace tabulo::ui
