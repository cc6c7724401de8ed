/*
 * Builds the message, question and error boxes and runs them modally. The three methods differ in
 * icon, title and buttons, but each passes its text through lineBreaks() and its box through
 * run(). There the shared hook sees the box first and may answer it in the user's place.
 */
#include "guiprompter.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <utility>

namespace tabulo::ui {

namespace {

GuiPrompter::BoxHook& boxHook()
{
    // A local static is built on first use, so the hook can be set at any point of start-up.
    static GuiPrompter::BoxHook hook;
    return hook;
}

} // namespace

GuiPrompter::GuiPrompter(QWidget* parent)
    : m_parent(parent)
{
}

void GuiPrompter::message(const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, boxTitle(), lineBreaks(text), QMessageBox::Ok, m_parent);
    box.setTextFormat(Qt::PlainText);
    run(box);
}

bool GuiPrompter::question(const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, title, lineBreaks(text), QMessageBox::Yes | QMessageBox::No, m_parent);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Yes);
    return run(box) == QMessageBox::Yes;
}

void GuiPrompter::error(const QString& text)
{
    QMessageBox box(QMessageBox::Critical, boxTitle(), lineBreaks(text), QMessageBox::Ok, m_parent);
    box.setTextFormat(Qt::PlainText);
    run(box);
}

GuiPrompter::BoxHook GuiPrompter::setBoxHook(BoxHook hook)
{
    return std::exchange(boxHook(), std::move(hook));
}

QString GuiPrompter::boxTitle()
{
    const QString fallback = QStringLiteral("Tabulo JPK_KR");
    if (!QCoreApplication::instance())
        return fallback;
    // Qt falls back to the program file's name when no name was given; that is not a title.
    const QString name = QGuiApplication::applicationDisplayName();
    const QFileInfo programFile(QCoreApplication::arguments().value(0));
    return name.isEmpty() || name == programFile.fileName() || name == programFile.completeBaseName() ? fallback : name;
}

QString GuiPrompter::lineBreaks(const QString& text)
{
    QString out = text;
    // The pairs must go first: replacing single "\r" before them would turn "\r\n" into two line
    // breaks.
    out.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return out;
}

QMessageBox::StandardButton GuiPrompter::run(QMessageBox& box)
{
    bool finished = false;
    QObject::connect(&box, &QDialog::finished, &box, [&finished] { finished = true; });
    if (const BoxHook& hook = boxHook())
        hook(box);
    // A box the hook has already closed would be opened again by exec() and wait for the user.
    if (!finished)
        box.exec();
    // clickedButton() is null when no button closed the box, and standardButton() then gives
    // NoButton.
    return box.standardButton(box.clickedButton());
}

} // namespace tabulo::ui
