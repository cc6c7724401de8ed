#pragma once

#include "core/prompter.h"

class QProgressBar;
class QAction;

namespace tabulo::ui {

/// The progress gauge on the tool bar. Each refresh lets the window process its pending events,
/// so it keeps painting and can be moved while a long command runs.
class GuiProgress : public Progress
{
public:
    /// gaugeAction is the tool bar's handle of the gauge (it shows and hides it).
    GuiProgress(QProgressBar* gauge, QAction* gaugeAction);

protected:
    void onStart(qint64 maximum) override;
    void onPosition(qint64 position) override;
    void onFinish() override;

private:
    QProgressBar* m_gauge;
    QAction* m_gaugeAction;
    qint64 m_divisor = 1; // a gauge counts in int: a file of gigabytes is shown in larger steps
};

} // namespace tabulo::ui
