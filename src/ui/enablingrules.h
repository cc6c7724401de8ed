#pragma once

#include "core/workspace.h"

#include <QHash>
#include <QString>

namespace tabulo::ui {

/// Enabled and visible state of one command or control.
struct ControlState
{
    bool enabled = true;
    bool visible = true;
    bool operator==(const ControlState&) const = default;
};

/// What the rules decide, by the command's or control's name.
using EnablingState = QHash<QString, ControlState>;

/// The enabling rules over the workspace's radio buttons and check boxes: which import commands
/// are available and which marker edits may be typed into. Hiding the client-application group
/// clears chb_Imp_Application, the one value the rules change. edx_Wyroznik follows its check box
/// only once chb_wyroznik or chb_zaslon has been clicked (wyroznikClicked); before, it is enabled.
[[nodiscard]] EnablingState applyEnablingRules(Workspace& ws, bool wyroznikClicked);

/// The commands and controls that applyEnablingRules decides on.
[[nodiscard]] const QStringList& ruledNames();

} // namespace tabulo::ui
