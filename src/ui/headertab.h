#pragma once

#include "filedialogs.h"

#include <QList>
#include <QWidget>
#include <utility>

class QAction;
class QLineEdit;

namespace tabulo {
class Workspace;
class Prompter;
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

signals:
    /// A box's value was changed by the tab itself (the stamp, the file-name rule, a browse).
    void valueSet(const QString& name);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void browseOutput();
    void fileNameLeft();

    Workspace& m_ws;
    Prompter& m_prompter;
    FileChooser m_chooser;
    QLineEdit* m_fnJpk = nullptr;
    QLineEdit* m_stamp = nullptr;
};

/// Limits what the user types to a number of characters without cutting a longer text that the
/// import or the reader has put into the box (the user may still shorten it).
void limitTyping(QLineEdit* edit, int maxLength);

} // namespace tabulo::ui
