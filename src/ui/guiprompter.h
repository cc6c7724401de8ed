#pragma once

#include "core/prompter.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace tabulo::ui {

/// Shows the system's messages, questions and errors as message boxes over a parent widget.
class GuiPrompter : public Prompter
{
public:
    /// Called with every box right before it is shown modally.
    using BoxHook = std::function<void(QMessageBox&)>;

    /// Boxes open over parent (centred on the screen when there is none).
    explicit GuiPrompter(QWidget* parent = nullptr);

    /// A plain box without an icon and with one OK button.
    void message(const QString& text) override;
    /// A Yes/No box without an icon, titled title; true when Yes is chosen.
    bool question(const QString& title, const QString& text) override;
    /// A box with the critical icon and one OK button.
    void error(const QString& text) override;

    /// The widget the boxes open over.
    [[nodiscard]] QWidget* parentWidget() const { return m_parent; }
    /// Boxes open over parent from now on.
    void setParentWidget(QWidget* parent) { m_parent = parent; }

    /// Installs the hook every box of every GuiPrompter goes through right before exec(); returns
    /// the previous hook. When the hook answers the box (clicks a button or closes it), the box is
    /// not shown modally at all, so tests and screenshots never block.
    static BoxHook setBoxHook(BoxHook hook);

    /// The title of message and error boxes: the application's display name, or "Tabulo JPK_KR"
    /// while the application has none of its own.
    [[nodiscard]] static QString boxTitle();
    /// The system's texts break lines with "\r" or "\r\n": each becomes one "\n".
    [[nodiscard]] static QString lineBreaks(const QString& text);

    /// Runs a box through the hook and then modally; returns the button that closed it (NoButton
    /// when none). The window's own boxes (About) go through here too.
    static QMessageBox::StandardButton run(QMessageBox& box);

private:
    QPointer<QWidget> m_parent;
};

} // namespace tabulo::ui
