#pragma once

#include "core/ledgertable.h"
#include "core/prompter.h"

#include <QAbstractTableModel>

namespace tabulo::ui {

/// A grid's view of a ledger table: one column per field, read in place (nothing is copied).
class LedgerModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    /// The table and the prompter must outlive the model.
    explicit LedgerModel(LedgerTable& table, Prompter& prompter, QObject* parent = nullptr);

    [[nodiscard]] LedgerTable& table() const { return m_table; }

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                      int role = Qt::DisplayRole) const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;
    /// Stores an edited text by the field's rules; a text that does not convert is refused with a message.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    /// Detaches the views from the table before long work (rowCount() is 0 until endBulk()).
    void beginBulk();
    /// Shows the table again after beginBulk(), with one reset.
    void endBulk();
    [[nodiscard]] bool inBulk() const { return m_bulk > 0; }
    /// Re-reads the whole table (after it was changed behind the model's back).
    void refresh();

    /// Appends an empty row being inserted (an inserted row still open is posted first); its number.
    int appendRow();
    /// Keeps the row being inserted.
    void post();
    /// Drops the row being inserted, if any.
    void cancel();
    /// Deletes a row after the table's question; false when the answer is No (nothing else is said).
    /// The row being inserted is dropped without a question.
    bool removeRow(int row);

private:
    LedgerTable& m_table;
    Prompter& m_prompter;
    int m_bulk = 0;
};

} // namespace tabulo::ui
