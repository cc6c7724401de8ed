#pragma once

#include <QByteArrayView>
#include <QString>

class QFileDevice;
class QSaveFile;

namespace tabulo {

/// The system's text for an error number, in Polish for the common causes of a failed write
/// (a full disk, a file-size limit, a refused access, a folder in the file's place); the
/// system's own text for the rest.
[[nodiscard]] QString systemErrorText(int errnum);
/// Why an operation on file failed: errnum (errno taken right after the failure; 0 when unknown)
/// in Polish when it is a common cause, else the file's own error text with a known system text
/// in it given in Polish.
[[nodiscard]] QString fileErrorText(const QFileDevice& file, int errnum = 0);

/// The text with a known system text in it (in English, or as Qt or the locale word it) given in
/// Polish: for messages that carry a device's error text.
[[nodiscard]] QString systemTextsInPolish(QString text);

/// Writes data to path atomically: every write, the flush and the commit are checked. On any
/// failure the previous file stays as it was, nothing else is left, and reason (when given) says
/// why in Polish; false then.
bool writeFileAtomically(const QString& path, QByteArrayView data, QString* reason = nullptr);

/// Keeps the temporary file of an open QSaveFile in the list that removeLiveTempFiles() clears,
/// for as long as it lives. A temporary file without a name (the usual case on Linux file
/// systems) needs no entry; FAT or SMB folders give a named one beside the target.
class TempFileGuard
{
public:
    explicit TempFileGuard(const QSaveFile& file);
    ~TempFileGuard();
    TempFileGuard(const TempFileGuard&) = delete;
    TempFileGuard& operator=(const TempFileGuard&) = delete;
    /// The temporary file's path when it has a name and is listed; empty otherwise.
    [[nodiscard]] QString path() const;

private:
    int m_slot = -1;
    QString m_path;
};

/// Removes the listed temporary files with async-signal-safe calls only; for signal handlers.
void removeLiveTempFiles() noexcept;

/// Makes SIGINT, SIGHUP and SIGTERM (Ctrl+C and the console closed on Windows) remove the listed
/// temporary files and then end the program as the signal would have (status 128+N in a shell).
void installTempFileCleanup();

} // namespace tabulo
