#pragma once
// TEMPORARY STUB
#include "core/ledgertable.h"
#include "core/prompter.h"
#include <QAbstractTableModel>
namespace tabulo::ui {
class LedgerModel : public QAbstractTableModel {
public:
    LedgerModel(LedgerTable& t, Prompter&, QObject* parent = nullptr) : QAbstractTableModel(parent), m_t(t) {}
    int rowCount(const QModelIndex& p = {}) const override { return p.isValid() || m_bulk ? 0 : int(m_t.rowCount()); }
    int columnCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : m_t.fieldCount(); }
    QVariant data(const QModelIndex& i, int role) const override { if (role != Qt::DisplayRole || m_t.field(i.column()).type != FieldType::String) return {}; return m_t.string(i.row(), i.column()); }
    void beginBulk() { beginResetModel(); m_bulk = true; endResetModel(); }
    void endBulk() { beginResetModel(); m_bulk = false; endResetModel(); }
private:
    LedgerTable& m_t; bool m_bulk = false;
};
}
