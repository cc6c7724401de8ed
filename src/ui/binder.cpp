#include "binder.h"

#include "core/workspace.h"
#include "dateedit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>

namespace tabulo::ui {

Binder::Binder(Workspace& ws, QWidget* root) : QObject(root), m_ws(ws), m_root(root) {}

void Binder::bind()
{
    for (QWidget* w : m_root->findChildren<QWidget*>()) {
        const QString name = w->objectName();
        const auto kind = m_ws.controlKind(name);
        if (!kind || m_bound.contains(w))
            continue;
        switch (*kind) {
        case ControlKind::Text:
            if (auto* e = qobject_cast<QLineEdit*>(w)) {
                connect(e, &QLineEdit::textEdited, this, [this, name](const QString& t) {
                    m_ws.setControlText(name, t);
                    emit edited(name);
                });
                m_bound << w;
            } else if (auto* c = qobject_cast<QComboBox*>(w)) {
                // A text chosen from a list: each item carries the text it stands for.
                connect(c, &QComboBox::activated, this, [this, name, c](int i) {
                    m_ws.setControlText(name, c->itemData(i).toString());
                    emit edited(name);
                });
                m_bound << w;
            }
            break;
        case ControlKind::Check:
        case ControlKind::Radio:
            if (auto* b = qobject_cast<QAbstractButton*>(w)) {
                // clicked, not toggled: a radio button cleared by its neighbour is no edit.
                connect(b, &QAbstractButton::clicked, this, [this, name, b] {
                    m_ws.setControlChecked(name, b->isChecked());
                    emit edited(name);
                });
                m_bound << w;
            }
            break;
        case ControlKind::Combo:
            if (auto* c = qobject_cast<QComboBox*>(w)) {
                connect(c, &QComboBox::activated, this, [this, name](int i) {
                    m_ws.setControlIndex(name, i);
                    emit edited(name);
                });
                m_bound << w;
            }
            break;
        case ControlKind::Date:
            if (auto* d = qobject_cast<DateEdit*>(w)) {
                connect(d, &DateEdit::dateEdited, this, [this, name](std::optional<QDate> v) {
                    m_ws.setControlDate(name, v);
                    emit edited(name);
                });
                m_bound << w;
            }
            break;
        }
    }
}

void Binder::push()
{
    for (QWidget* w : std::as_const(m_bound)) {
        const QString name = w->objectName();
        const QSignalBlocker block(w);
        if (auto* e = qobject_cast<QLineEdit*>(w)) {
            if (e->text() != m_ws.controlText(name)) {
                e->setText(m_ws.controlText(name));
                e->setCursorPosition(0); // a long value shows its beginning
            }
            if (name == QLatin1String("ed_KodUrzedu"))
                e->setPlaceholderText(m_ws.kodUrzeduHint);
        } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            b->setChecked(m_ws.controlChecked(name));
        } else if (auto* c = qobject_cast<QComboBox*>(w)) {
            if (m_ws.controlKind(name) == ControlKind::Text)
                c->setCurrentIndex(c->findData(m_ws.controlText(name).trimmed()));
            else
                c->setCurrentIndex(m_ws.controlIndex(name));
        } else if (auto* d = qobject_cast<DateEdit*>(w)) {
            d->setDate(m_ws.controlDate(name));
        }
    }
}

} // namespace tabulo::ui
