#pragma once

#include <QObject>
#include <QString>

class QWidget;

namespace tabulo {
class Workspace;
}

namespace tabulo::ui {

/// Copies values between the workspace and the widgets that carry a workspace control's name as
/// objectName, by kind (text, check, radio, combo, date): all of them at once into the widgets,
/// and each one back as the user edits it. No code per control.
class Binder : public QObject
{
    Q_OBJECT
public:
    Binder(Workspace& ws, QWidget* root);

    /// Finds the named widgets below the root and follows their edits; call again after adding
    /// widgets (those already followed are skipped).
    void bind();
    /// Shows the workspace's values in every bound widget without reporting them as edits.
    void push();
    /// Number of bound widgets.
    [[nodiscard]] int count() const { return static_cast<int>(m_bound.size()); }

signals:
    /// The user changed the value of the named control.
    void edited(const QString& name);

private:
    Workspace& m_ws;
    QWidget* m_root;
    QList<QWidget*> m_bound;
};

} // namespace tabulo::ui
