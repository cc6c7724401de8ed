#pragma once

// The account-marker file: a CSV table (one row per account) that a spreadsheet or the program
// writes, giving each account of ZOiS its markers S_12_1, S_12_2, S_12_3 and its parent account S_3.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace tabulo {

/// The markers of one account, as the file gives them; a cell the file lacks is empty.
struct AccountMarkers
{
    QString s12_1;
    QString s12_2;
    QString s12_3;
    QString s3;
    bool confirmed = true; ///< "stan" is "zatwierdzony", or the file has no such column
    int line = 0;          ///< the row's line in the file (1-based)
    QString name;          ///< the account's name ("nazwa"), for the reader only
    QString reason;        ///< why the markers were proposed ("powod"), for the reader only
};

/// The values of the column "stan".
inline const QString kMarkerConfirmed = QStringLiteral("zatwierdzony");
inline const QString kMarkerProposed = QStringLiteral("propozycja");
/// The columns the program writes, in order.
inline const QStringList kMarkerColumns{QStringLiteral("konto"),  QStringLiteral("nazwa"),  QStringLiteral("S_12_1"),
                                        QStringLiteral("S_12_2"), QStringLiteral("S_12_3"), QStringLiteral("S_3"),
                                        QStringLiteral("stan"),   QStringLiteral("powod")};

/// The accounts of a marker file, by account code (blanks around it removed).
struct MarkerTable
{
    QHash<QString, AccountMarkers> accounts;
    QStringList order; ///< the account codes in the file's order

    /// The markers of an account, or nullptr.
    [[nodiscard]] const AccountMarkers* find(const QString& account) const
    {
        const auto it = accounts.constFind(account);
        return it == accounts.cend() ? nullptr : &*it;
    }
    /// Adds an account at the end, or replaces its markers where it already is.
    void put(const QString& account, const AccountMarkers& markers)
    {
        if (!accounts.contains(account))
            order.append(account);
        accounts.insert(account, markers);
    }
};

/// The one order in which an account's markers are decided, which the checks, the marker table and
/// the writer all follow: a marker file given for the run is put into the configuration's table
/// first (it replaces the table's row of an account it names), and a row of the table stands in
/// place of the books' own ZOiS cells. The row that decides an account's markers, or nullptr when
/// the books' own cells stand.
[[nodiscard]] inline const AccountMarkers* markersOverBooks(const MarkerTable& table, const QString& account)
{
    return table.find(account);
}

/// Reads a marker file's bytes: the header row names the columns ("konto", "S_12_1", optional
/// "S_12_2", "S_12_3", "S_3", "stan"; others ignored; letter case not significant), the separator
/// is the first ";" or "," of the header row, fields are quoted as RFC 4180 says, the text is
/// UTF-8 when it starts with a byte-order mark or is valid UTF-8, else Windows-1250. Nothing and
/// error set for a file that cannot be used (a missing column, an account named twice, a wrong
/// "stan").
[[nodiscard]] std::optional<MarkerTable> parseMarkerFile(const QByteArray& bytes, QString* error);
/// The same over a file; error names the file when it cannot be read.
[[nodiscard]] std::optional<MarkerTable> readMarkerFile(const QString& path, QString* error);
/// The same over rows already split into cells, the header row first; "line" counts the rows.
[[nodiscard]] std::optional<MarkerTable> markerTableFromRows(const std::vector<QStringList>& rows, QString* error);

/// The marker file as the program writes it: UTF-8 with a byte-order mark (spreadsheets then read
/// it right), ";" between fields, CRLF after each row, the header row naming kMarkerColumns, the
/// accounts in the table's order; fields quoted as RFC 4180 says where they need it.
[[nodiscard]] QByteArray markerFileBytes(const MarkerTable& table);
/// Writes the marker file atomically; false and error set when it could not be written.
bool writeMarkerFile(const QString& path, const MarkerTable& table, QString* error);
/// The table as JSON: an array with one object per account, keyed by kMarkerColumns, null for an
/// empty cell.
[[nodiscard]] QByteArray markerJsonBytes(const MarkerTable& table);

} // namespace tabulo
