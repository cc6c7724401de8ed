#pragma once

#include "filedialogs.h"

#include <QList>
#include <QWidget>
#include <utility>
#include <vector>

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;

namespace tabulo {
class Workspace;
class Prompter;
struct HeaderChoiceSpec;
struct HeaderFieldSpec;
} // namespace tabulo

namespace tabulo::ui {

class DateEdit;

/// The tab "Naglowek, Podmiot": the header and entity boxes, the output file, the action buttons.
class HeaderTab : public QWidget
{
    Q_OBJECT
public:
    /// buttons: the commands of the " Akcja " group, each with its column (1 or 2), in order.
    HeaderTab(Workspace& ws, Prompter& prompter, const QList<std::pair<QAction*, int>>& buttons, FileChooser chooser,
              QWidget* parent = nullptr);

    [[nodiscard]] QLineEdit* fileNameEdit() const { return m_fnJpk; }
    /// Shows the address boxes of the form the country code chooses (when the address is a choice).
    void showAddressForm();

signals:
    /// A box's value was changed by the tab itself (the stamp, the file-name rule, a browse).
    void valueSet(const QString& name);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void browseOutput();
    void fileNameLeft();
    [[nodiscard]] QGroupBox* variantGroup(const HeaderFieldSpec& f);
    [[nodiscard]] QGroupBox* fieldsGroup(const QString& parentName);

    struct AddressBox
    {
        const HeaderFieldSpec* field;
        QLabel* label;
        QLineEdit* edit;
    };

    Workspace& m_ws;
    Prompter& m_prompter;
    FileChooser m_chooser;
    QLineEdit* m_fnJpk = nullptr;
    QLineEdit* m_stamp = nullptr;
    const HeaderChoiceSpec* m_addressChoice = nullptr;
    std::vector<AddressBox> m_addressBoxes;
    QLabel* m_addressForm = nullptr;
    QLineEdit* m_addressDecider = nullptr;
};

/// Limits what the user types to a number of characters without cutting a longer text that the
/// import or the reader has put into the box (the user may still shorten it).
void limitTyping(QLineEdit* edit, int maxLength);

} // namespace tabulo::ui
