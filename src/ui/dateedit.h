#pragma once

#include <QDate>
#include <QWidget>
#include <optional>

class QLineEdit;
class QToolButton;

namespace tabulo {
class Prompter;
}

namespace tabulo::ui {

/// A date box that can hold no date (shown empty), with a calendar button. Text that is no valid
/// date when the box is left is refused with a message, and the box is emptied.
class DateEdit : public QWidget
{
    Q_OBJECT
public:
    DateEdit(const QString& name, Prompter& prompter, QWidget* parent = nullptr);
    ~DateEdit() override;

    [[nodiscard]] std::optional<QDate> date() const { return m_date; }
    /// Shows a date, or an empty box for none; emits nothing.
    void setDate(std::optional<QDate> date);
    [[nodiscard]] QLineEdit* lineEdit() const { return m_edit; }
    [[nodiscard]] QToolButton* calendarButton() const { return m_button; }

    /// Reads "yyyy-mm-dd" or "dd.mm.yyyy"; nothing for any other text or an impossible date.
    [[nodiscard]] static std::optional<QDate> parse(const QString& text);
    /// The text a date is shown with.
    [[nodiscard]] static QString format(const QDate& date);

signals:
    /// The user changed the date (typed and left the box, or picked one).
    void dateEdited(std::optional<QDate> date);

private:
    void leave();
    void pick();

    Prompter& m_prompter;
    QLineEdit* m_edit;
    QToolButton* m_button;
    std::optional<QDate> m_date;
    bool m_checking = false;
};

} // namespace tabulo::ui
