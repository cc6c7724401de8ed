#pragma once

#include "checks/bookchecks.h"

#include <QAbstractTableModel>
#include <QWidget>
#include <vector>

class QLabel;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;

namespace tabulo::ui {

/// The findings of the book checks as a table: severity, code, message and place.
class FindingsModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { SeverityColumn, CodeColumn, MessageColumn, PlaceColumn, ColumnCount };
    /// The value a column sorts by: severity errors first, places in table and row order.
    static constexpr int SortRole = Qt::UserRole;

    explicit FindingsModel(QObject* parent = nullptr);
    void setFindings(std::vector<checks::Finding> findings);
    [[nodiscard]] const std::vector<checks::Finding>& findings() const { return m_findings; }

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<checks::Finding> m_findings;
};

/// The page with the findings of "Sprawdź księgi": their counts, the sortable list and the CSV save.
class ChecksTab : public QWidget
{
    Q_OBJECT
public:
    explicit ChecksTab(QWidget* parent = nullptr);

    /// Shows the findings of one run of the checks.
    void showResult(checks::CheckResult result);
    [[nodiscard]] QTableView* list() const { return m_list; }
    [[nodiscard]] QLabel* summary() const { return m_summary; }
    [[nodiscard]] QPushButton* saveButton() const { return m_save; }
    /// The finding shown in a row of the list as it is sorted now, or null.
    [[nodiscard]] const checks::Finding* findingAt(int listRow) const;
    /// The findings in the list's present order as CSV (UTF-8 with a byte-order mark, so that
    /// spreadsheets read the Polish letters); the file is replaced only when written whole.
    bool saveCsv(const QString& fileName, QString* error) const;

signals:
    /// A finding was double-clicked.
    void findingActivated(const tabulo::checks::Finding& finding);
    /// The user asked to save the list.
    void saveRequested();

private:
    FindingsModel* m_model;
    QSortFilterProxyModel* m_proxy;
    QTableView* m_list;
    QLabel* m_summary;
    QPushButton* m_save;
};

} // namespace tabulo::ui
