#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace tabulo::ui {

/// One question for a file name, as the commands ask it.
struct FileRequest
{
    enum class Mode { Open, Save };
    Mode mode = Mode::Open;
    QString title;         ///< empty: the dialog's own title
    QString filter;        ///< in the system's form "Opis|*.A;*.B|Opis 2|*.*"
    QString defaultSuffix; ///< added to a typed name without one
    QString initial;       ///< the name the dialog starts with
};

/// Asks for a file name; an empty answer means the user cancelled.
using FileChooser = std::function<QString(const FileRequest&)>;

/// The system's filter as Qt's name filters. Patterns match in any letter case (the books come
/// from Windows programs that write "JPK_KR.xml" as readily as "JPK_KR.XML"); the description is
/// what the user sees.
[[nodiscard]] QStringList qtNameFilters(const QString& systemFilter);

/// The file dialog for a request, over parent.
[[nodiscard]] QString showFileDialog(QWidget* parent, const FileRequest& request);

} // namespace tabulo::ui
