/*
 * Keeps a text box and an optional date in step. Leaving the box runs leave(), which parses the
 * text and then stores, clears or refuses it; the button runs pick(), which takes the date from a
 * calendar. Accepted dates pass through setDate(), which rewrites the text in the single form that
 * format() gives. setDate() itself is silent, so the handlers of user actions emit dateEdited
 * after it.
 */
#include "dateedit.h"

#include "core/prompter.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace tabulo::ui {

DateEdit::DateEdit(const QString& name, Prompter& prompter, QWidget* parent)
    : QWidget(parent), m_prompter(prompter), m_edit(new QLineEdit(this)), m_button(new QToolButton(this))
{
    setObjectName(name);
    m_edit->setObjectName(name + QStringLiteral("_edit"));
    m_button->setObjectName(name + QStringLiteral("_button"));
    m_button->setText(QStringLiteral("…"));
    m_button->setToolTip(QStringLiteral("Wybierz datę"));
    m_button->setFocusPolicy(Qt::NoFocus);
    // Focus given to this widget, for example through a label's buddy, goes on to the text box.
    setFocusProxy(m_edit);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    layout->addWidget(m_edit, 1);
    layout->addWidget(m_button);
    m_edit->setPlaceholderText(QStringLiteral("rrrr-mm-dd"));
    // A whole date stays readable where the line is shared with long labels.
    m_edit->setMinimumWidth(m_edit->fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00")) + 12);
    connect(m_edit, &QLineEdit::editingFinished, this, &DateEdit::leave);
    connect(m_button, &QToolButton::clicked, this, &DateEdit::pick);
}

std::optional<QDate> DateEdit::parse(const QString& text)
{
    const QString t = text.trimmed();
    // The forms are tried in order and the first valid date wins: "5.3.2024" fails the two-digit
    // forms and is read by the last one as 2024-03-05.
    for (const char* form : {"yyyy-MM-dd", "dd.MM.yyyy", "d.M.yyyy"}) {
        const QDate d = QDate::fromString(t, QString::fromLatin1(form));
        if (d.isValid())
            return d;
    }
    return std::nullopt;
}

QString DateEdit::format(const QDate& date) { return date.toString(QStringLiteral("yyyy-MM-dd")); }

DateEdit::~DateEdit()
{
    // The box may hold the focus while the window goes: leaving it then must not reach this
    // object, whose own part is already gone when QWidget's destructor clears the focus.
    m_edit->disconnect(this);
}

void DateEdit::setDate(std::optional<QDate> date)
{
    m_date = date;
    m_edit->setText(date ? format(*date) : QString());
    m_edit->setModified(false);
}

void DateEdit::leave()
{
    // The message box below takes the focus from the edit, which can fire editingFinished again;
    // the flag stops a second message for the same text.
    if (m_checking)
        return;
    const QString text = m_edit->text();
    if (text.trimmed().isEmpty()) {
        if (m_date) {
            m_date.reset();
            emit dateEdited(m_date);
        }
        m_edit->clear();
        return;
    }
    if (const auto d = parse(text)) {
        // Compared before setDate() overwrites m_date. Typing "05.03.2024" over a held 2024-03-05
        // only rewrites the text and emits nothing.
        const bool changed = m_date != d;
        setDate(d);
        if (changed)
            emit dateEdited(m_date);
        return;
    }
    // Not a date: say so, empty the box and keep the user in it.
    m_checking = true;
    m_prompter.message(QStringLiteral("Wprowadzona data \"%1\" nie jest właściwą").arg(text));
    setDate(std::nullopt);
    emit dateEdited(m_date);
    m_edit->setFocus(Qt::OtherFocusReason);
    m_checking = false;
}

void DateEdit::pick()
{
    QDialog dialog(this);
    dialog.setObjectName(objectName() + QStringLiteral("_calendar"));
    dialog.setWindowTitle(QStringLiteral("Wybierz datę"));
    auto* calendar = new QCalendarWidget(&dialog);
    calendar->setGridVisible(true);
    calendar->setSelectedDate(m_date.value_or(QDate::currentDate()));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(calendar);
    connect(calendar, &QCalendarWidget::activated, &dialog, &QDialog::accept);
    connect(calendar, &QCalendarWidget::clicked, &dialog, &QDialog::accept);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Picking the date already held still emits dateEdited, unlike retyping it.
    setDate(calendar->selectedDate());
    emit dateEdited(m_date);
}

} // namespace tabulo::ui
