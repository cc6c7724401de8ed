#include "guiprogress.h"

#include <QAction>
#include <QCoreApplication>
#include <QProgressBar>

namespace tabulo::ui {

GuiProgress::GuiProgress(QProgressBar* gauge, QAction* gaugeAction) : m_gauge(gauge), m_gaugeAction(gaugeAction) {}

void GuiProgress::onStart(qint64 maximum)
{
    m_divisor = maximum / INT_MAX + 1;
    m_gauge->setRange(0, static_cast<int>(maximum / m_divisor));
    m_gauge->setValue(0);
    m_gauge->setEnabled(maximum > 0);
    m_gaugeAction->setVisible(true);
    // Shown at once as onFinish() hides it: the tool bar shows it again only when its layout
    // changes, which a second command of the same window need not cause.
    m_gauge->show();
    QCoreApplication::processEvents();
}

void GuiProgress::onPosition(qint64 position)
{
    m_gauge->setValue(static_cast<int>(std::min<qint64>(position / m_divisor, m_gauge->maximum())));
    QCoreApplication::processEvents();
}

void GuiProgress::onFinish()
{
    m_gaugeAction->setVisible(false);
    m_gauge->hide(); // at once, not at the tool bar's next layout pass
    m_gauge->setEnabled(false);
}

} // namespace tabulo::ui
