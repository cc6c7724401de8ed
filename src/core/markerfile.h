#pragma once

// The account-marker file: a CSV table (one row per account) that a spreadsheet or the program
// writes, giving each account of ZOiS its markers S_12_1, S_12_2, S_12_3 and its parent account S_3.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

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
};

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
};

/// Reads a marker file's bytes: the header row names the columns ("konto", "S_12_1", optional
/// "S_12_2", "S_12_3", "S_3", "stan"; others ignored; letter case not significant), the separator
/// is the first ";" or "," of the header row, fields are quoted as RFC 4180 says, the text is
/// UTF-8 when it starts with a byte-order mark or is valid UTF-8, else Windows-1250. Nothing and
/// error set for a file that cannot be used (a missing column, an account named twice, a wrong
/// "stan").
[[nodiscard]] std::optional<MarkerTable> parseMarkerFile(const QByteArray& bytes, QString* error);
/// The same over a file; error names the file when it cannot be read.
[[nodiscard]] std::optional<MarkerTable> readMarkerFile(const QString& path, QString* error);

} // namespace tabulo
