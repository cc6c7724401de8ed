/*
 * Adapts a ledger table to Qt's views: cells are formatted by field type when read, and typed text
 * is parsed back by the same type when stored. Rows are added and removed between the begin and
 * end calls Qt requires, so the views and the table change in step. The last row may be one still
 * being inserted; it is posted to keep it or cancelled to drop it. A nesting counter reports zero
 * rows during bulk work, and while it is above zero the editing calls do nothing.
 */
#include "ledgermodel.h"

#include "core/ledgercommands.h"
#include "core/ledgerformat.h"

#include <limits>

namespace tabulo::ui {

namespace {
// Space, no-break space and narrow no-break space, which can all stand between digit groups.
bool isBlank(QChar c) { return c == u' ' || c == QChar(0x00A0) || c == QChar(0x202F); }

// Parses in 64 bits first, so that a number too large for the field is refused instead of
// wrapping: "1 234" gives 1234, while "2147483648" and "12a" give nullopt.
std::optional<std::int32_t> parseInteger(const QString& text)
{
    QString digits = text.trimmed();
    digits.removeIf(isBlank);
    bool ok = false;
    const qlonglong v = digits.toLongLong(&ok);
    if (!ok || v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(v);
}
} // namespace

LedgerModel::LedgerModel(LedgerTable& table, Prompter& prompter, QObject* parent)
    : QAbstractTableModel(parent), m_table(table), m_prompter(prompter)
{
}

int LedgerModel::rowCount(const QModelIndex& parent) const
{
    // A table has no child rows, so a valid parent gives 0.
    if (parent.isValid() || m_bulk > 0)
        return 0;
    return static_cast<int>(m_table.rowCount());
}

int LedgerModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_table.fieldCount();
}

QVariant LedgerModel::data(const QModelIndex& index, int role) const
{
    // During bulk work rowCount() is 0, so this check fails for every index and the table is not
    // read.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const int col = index.column();
    const qsizetype row = index.row();
    const FieldType type = m_table.field(col).type;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: {
        // A null cell shows as an empty text rather than as a zero or a default date.
        if (m_table.isNull(row, col))
            return QString();
        switch (type) {
        case FieldType::String:
            return m_table.string(row, col);
        case FieldType::Integer:
            return QString::number(m_table.integer(row, col));
        case FieldType::Float:
            // The editor gets the amount without group separators, the display gets it with them.
            return role == Qt::DisplayRole ? formatAmount(m_table.amount(row, col))
                                           : formatAmountUngrouped(m_table.amount(row, col));
        case FieldType::Date:
            return formatDate(m_table.date(row, col));
        }
        return {};
    }
    case Qt::TextAlignmentRole:
        if (type == FieldType::Float || type == FieldType::Integer)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        return {};
    default:
        return {};
    }
}

QVariant LedgerModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_table.fieldCount())
        return m_table.field(section).displayLabel();
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags LedgerModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

bool LedgerModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || m_bulk > 0
        || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return false;
    const int col = index.column();
    const qsizetype row = index.row();
    const QString text = value.toString();
    const FieldType type = m_table.field(col).type;
    // Blank text clears a number or a date to null. In a text field only a truly empty text does;
    // spaces alone are stored as typed.
    if (text.trimmed().isEmpty() && type != FieldType::String) {
        m_table.setNull(row, col);
    } else {
        switch (type) {
        case FieldType::String:
            if (text.isEmpty())
                m_table.setNull(row, col);
            else
                m_table.setString(row, col, text);
            break;
        case FieldType::Integer: {
            const auto v = parseInteger(text);
            if (!v) {
                m_prompter.message(QStringLiteral("Wprowadzona kwota \"%1\" nie jest właściwą").arg(text));
                // Returning here leaves the old value, its recorded import problem and the views
                // untouched; the other refusals below do the same.
                return false;
            }
            m_table.setInteger(row, col, *v);
            break;
        }
        case FieldType::Float: {
            const auto v = parseAmount(text);
            if (!v) {
                m_prompter.message(QStringLiteral("Wprowadzona kwota \"%1\" nie jest właściwą").arg(text));
                return false;
            }
            m_table.setAmount(row, col, *v);
            break;
        }
        case FieldType::Date: {
            const auto v = parseDate(text);
            if (!v) {
                m_prompter.message(QStringLiteral("Wprowadzona data \"%1\" nie jest właściwą").arg(text));
                return false;
            }
            m_table.setDate(row, col, *v);
            break;
        }
        }
    }
    // What the import said of the cell no longer holds: the value is the accountant's own now.
    m_table.forgetValueProblem(row, col);
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

void LedgerModel::beginBulk()
{
    // Only the outermost call resets the views. The counter is already raised by then, so they
    // re-read the model as having no rows.
    if (m_bulk++ > 0)
        return;
    beginResetModel();
    endResetModel();
}

void LedgerModel::endBulk()
{
    // An unmatched call is ignored, and an inner one only lowers the counter. The last one makes
    // the rows visible again before the reset.
    if (m_bulk == 0 || --m_bulk > 0)
        return;
    beginResetModel();
    endResetModel();
}

void LedgerModel::refresh()
{
    if (m_bulk > 0)
        return;
    beginResetModel();
    endResetModel();
}

int LedgerModel::appendRow()
{
    // Callers take -1 to mean that no row was added.
    if (m_bulk > 0)
        return -1;
    m_table.post(); // the table would post it on append anyway; this keeps the notifications in order
    // Counted after the post and before the append, so it is the new row's number: with 5 rows the
    // new one is row 5.
    const int row = static_cast<int>(m_table.rowCount());
    beginInsertRows({}, row, row);
    m_table.append();
    endInsertRows();
    return row;
}

void LedgerModel::post()
{
    if (m_bulk == 0)
        m_table.post();
}

void LedgerModel::cancel()
{
    if (m_bulk > 0 || !m_table.inserting())
        return;
    // The row being inserted is always the table's last one. Its number is taken before the table
    // drops it, since beginRemoveRows() must come first.
    const int row = static_cast<int>(m_table.rowCount()) - 1;
    beginRemoveRows({}, row, row);
    m_table.cancel();
    endRemoveRows();
}

bool LedgerModel::removeRow(int row)
{
    if (m_bulk > 0 || row < 0 || row >= m_table.rowCount())
        return false;
    if (m_table.inserting() && row == m_table.rowCount() - 1) {
        cancel();
        return true;
    }
    // Asked before beginRemoveRows(), so that a No leaves no removal begun and unfinished.
    if (!askDeleteRow(m_table, row, m_prompter))
        return false;
    beginRemoveRows({}, row, row);
    m_table.removeRow(row);
    endRemoveRows();
    return true;
}

} // namespace tabulo::ui
