#pragma once
// TEMPORARY STUB (replaced by the real tab)
#include "core/ledgertable.h"
#include "core/workspace.h"
#include "core/prompter.h"
#include "ledgermodel.h"
#include <QWidget>
#include <QHash>
#include <QTableView>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
class QAction;
namespace tabulo::ui {
class LedgerTab : public QWidget {
public:
    LedgerTab(LedgerTable& table, const QString& gridName, Prompter& p, QAction*, QAction*, QAction*, const QHash<QString,int>&, QWidget* parent = nullptr)
      : QWidget(parent), m_table(table), m_view(new QTableView(this)), m_model(new LedgerModel(table, p, this)), m_label(new QLabel(this)) {
        m_view->setObjectName(gridName); m_view->setModel(m_model); auto* l = new QVBoxLayout(this); l->addWidget(m_label); l->addWidget(m_view); }
    QTableView* grid() const { return m_view; }
    LedgerModel* model() const { return m_model; }
    LedgerTable& table() const { return m_table; }
    QLabel* countLabel() const { return m_label; }
    void refreshCount() { m_label->setText(m_table.countLabel()); }
    QList<GridColumnLayout> layout() const { return {}; }
    void applyLayout(const QList<GridColumnLayout>&) {}
    void selectColumn(const QString&) {}
    QPushButton* addBarButton(const QString& n, const QString& t) { auto* b = new QPushButton(t, this); b->setObjectName(n); return b; }
private:
    LedgerTable& m_table; QTableView* m_view; LedgerModel* m_model; QLabel* m_label;
};
}
