/*
 * Changes the application's override cursor only when the state changes, keeping pushes and pops
 * paired.
 */
#include "waitcursor.h"

#include <QApplication>

namespace tabulo::ui {

void WaitCursor::set(bool on)
{
    if (on == m_set)
        return;
    m_set = on;
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

} // namespace tabulo::ui
