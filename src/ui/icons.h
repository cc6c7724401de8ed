#pragma once

#include <QIcon>
#include <QString>

namespace tabulo::ui {

/// The tool bar image of the command with this action name (e.g. "act_Importuj"); a null icon
/// for a command without one.
[[nodiscard]] QIcon commandIcon(const QString& actionName);

/// The program's icon, in every size it is painted in.
[[nodiscard]] QIcon appIcon();

} // namespace tabulo::ui
