#pragma once
// TEMPORARY STUB
#include "core/prompter.h"
#include <QMessageBox>
#include <functional>
namespace tabulo::ui {
class GuiPrompter : public Prompter {
public:
    explicit GuiPrompter(QWidget* p) : m_p(p) {}
    static inline std::function<void(QMessageBox&)> beforeExec;
    void message(const QString& t) override { QMessageBox::information(m_p, "Tabulo", t); }
    bool question(const QString& title, const QString& t) override { return QMessageBox::question(m_p, title, t) == QMessageBox::Yes; }
private:
    QWidget* m_p;
};
}
