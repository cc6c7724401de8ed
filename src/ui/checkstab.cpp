#include "checkstab.h"

#include "checks/findingsformat.h"
#include "core/filewrite.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

namespace tabulo::ui {

FindingsModel::FindingsModel(QObject* parent) : QAbstractTableModel(parent) {}

void FindingsModel::setFindings(std::vector<checks::Finding> findings)
{
    beginResetModel();
    m_findings = std::move(findings);
    endResetModel();
}

int FindingsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_findings.size());
}

int FindingsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

namespace {

QString placeText(const checks::Finding& f)
{
    return f.key ? checks::locationText(f) + QStringLiteral(" [") + *f.key + u']' : checks::locationText(f);
}

} // namespace

QVariant FindingsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= ColumnCount)
        return {};
    const checks::Finding& f = m_findings[static_cast<size_t>(index.row())];
    const bool error = f.severity == checks::Severity::Error;
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case SeverityColumn:
            return checks::severityText(f.severity);
        case CodeColumn:
            return f.code;
        case MessageColumn:
            return f.message;
        case PlaceColumn:
            return placeText(f);
        }
        break;
    case Qt::ToolTipRole:
        return f.message;
    case Qt::DecorationRole:
        if (index.column() == SeverityColumn)
            return QApplication::style()->standardIcon(error ? QStyle::SP_MessageBoxCritical
                                                             : QStyle::SP_MessageBoxWarning);
        break;
    case SortRole:
        switch (index.column()) {
        case SeverityColumn:
            return error ? 0 : 1;
        case CodeColumn:
            return f.code;
        case MessageColumn:
            return f.message;
        case PlaceColumn:
            // Table order, then the row; the whole table (row 0) before its rows.
            return static_cast<qlonglong>(f.section) * 1'000'000'000'000LL + f.row;
        }
        break;
    default:
        break;
    }
    return {};
}

QVariant FindingsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case SeverityColumn:
        return QStringLiteral("Waga");
    case CodeColumn:
        return QStringLiteral("Kod");
    case MessageColumn:
        return QStringLiteral("Opis");
    case PlaceColumn:
        return QStringLiteral("Miejsce");
    }
    return {};
}

ChecksTab::ChecksTab(QWidget* parent)
    : QWidget(parent), m_model(new FindingsModel(this)), m_proxy(new QSortFilterProxyModel(this)),
      m_list(new QTableView(this)), m_summary(new QLabel(this)),
      m_save(new QPushButton(QStringLiteral("Zapisz listę jako CSV..."), this))
{
    m_summary->setObjectName(QStringLiteral("Label_Kontrola"));
    m_save->setObjectName(QStringLiteral("b_ZapiszKontrole"));
    m_save->setEnabled(false);
    m_list->setObjectName(QStringLiteral("grid_Kontrola"));

    m_proxy->setSourceModel(m_model);
    m_proxy->setSortRole(FindingsModel::SortRole);
    m_list->setModel(m_proxy);
    m_list->setSortingEnabled(true);
    m_list->sortByColumn(FindingsModel::PlaceColumn, Qt::AscendingOrder);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setWordWrap(false);
    m_list->setAlternatingRowColors(true);
    m_list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_list->verticalHeader()->hide();
    QHeaderView* h = m_list->horizontalHeader();
    h->setSectionResizeMode(FindingsModel::MessageColumn, QHeaderView::Stretch);
    m_list->setColumnWidth(FindingsModel::SeverityColumn, 110);
    m_list->setColumnWidth(FindingsModel::CodeColumn, 210);
    m_list->setColumnWidth(FindingsModel::PlaceColumn, 230);
    h->moveSection(FindingsModel::PlaceColumn, FindingsModel::MessageColumn);

    auto* bar = new QHBoxLayout;
    bar->addWidget(m_summary, 1);
    bar->addWidget(m_save);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(m_list, 1);

    connect(m_list, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (const checks::Finding* f = findingAt(index.row()))
            emit findingActivated(*f);
    });
    connect(m_save, &QPushButton::clicked, this, &ChecksTab::saveRequested);
}

void ChecksTab::showResult(checks::CheckResult result)
{
    QString text = checks::countsText(result);
    if (result.errors == 0 && result.warnings == 0)
        text += QStringLiteral(" - nie znaleziono niezgodności w księgach.");
    else
        text += QStringLiteral(" - dwukrotne kliknięcie pokazuje wiersz w tabeli.");
    m_summary->setText(text);
    m_model->setFindings(std::move(result.findings));
    m_save->setEnabled(m_model->rowCount() > 0);
    if (m_model->rowCount() > 0)
        m_list->selectRow(0);
}

const checks::Finding* ChecksTab::findingAt(int listRow) const
{
    const QModelIndex source = m_proxy->mapToSource(m_proxy->index(listRow, 0));
    if (!source.isValid())
        return nullptr;
    return &m_model->findings()[static_cast<size_t>(source.row())];
}

bool ChecksTab::saveCsv(const QString& fileName, QString* error) const
{
    std::vector<checks::Finding> shown;
    shown.reserve(m_model->findings().size());
    for (int r = 0; r < m_proxy->rowCount(); ++r)
        shown.push_back(*findingAt(r));
    return writeFileAtomically(fileName, QByteArray("\xEF\xBB\xBF") + checks::findingsCsv(shown), error);
}

} // namespace tabulo::ui
