#pragma once

#include "core/prompter.h"
#include "core/settings.h"
#include "core/workspace.h"

#include <QString>
#include <vector>

class QTemporaryFile;

namespace tabulo::cli {

/// The data files of a text import: the common file and the blocks read from files of their own.
struct ImportFiles
{
    /// A block read from a file of its own: its option and its mapping table.
    struct Separate
    {
        QString option;
        MappingTable table;
        QString file;
    };

    ImportFiles();
    QString common;
    /// The header's, then each section's.
    std::vector<Separate> separate;
    /// "--from-app": the common file is the exchange file of the settings' client application,
    /// run for the period "--od" ... "--do" with the template "--params" (or the default one).
    bool fromApp = false;
    QString from, to, params;
    bool paramsGiven = false;

    /// Adds "--naglowek", each section's option ("--zois", "--dziennik", "--konta") and the client
    /// application's options.
    void declare(class Options& options);
    /// Checks the client application's options against the call and the settings and puts the
    /// period into the header; returns Ok, or prints why not and returns Usage.
    [[nodiscard]] int prepareClient(Workspace& ws) const;
    /// Some data source was named: a common file, a separate file or the client application.
    [[nodiscard]] bool any() const { return !common.isEmpty() || fromApp || anySeparate(); }
    [[nodiscard]] bool anySeparate() const;
    /// Why the files do not fit the settings (a file the settings do not call for), or empty.
    [[nodiscard]] QString mismatch(const Workspace& ws) const;
    /// Runs the common-file import and the separate-file imports the settings call for. A block the
    /// settings call for whose file was not given is reported; with strict it counts as a failure.
    /// True when every block was read without a failure.
    bool run(Workspace& ws, Prompter& prompter, Progress& progress, bool strict) const;
};

/// Reads the books as generate does: the JPK_KR file when one is given, else the import files
/// the settings call for. Ok with read telling whether everything was read; Usage for a call the
/// settings do not fit, with why set when the caller is to print it with its usage line.
int readBooks(Workspace& ws, const ImportFiles& files, const QString& jpkFile, Prompter& prompter,
              Progress& progress, bool& read, QString& why);

/// A JPK file to be read twice (its document type from its start, then the whole): the standard
/// input, when it is no regular file, is first kept in spooled and file then names that. False
/// (said) when it could not be kept.
bool spoolIfPipe(QString& file, QTemporaryFile& spooled);

/// The document type of the JPK file to read: the file's own by its namespace, else fallback.
[[nodiscard]] const DocumentSpec& documentToRead(const QString& file, const DocumentSpec& fallback);

/// Ok when the JPK file is of the settings' document type, or of none known; else says that the
/// two differ and returns Usage.
[[nodiscard]] int sameDocument(const QString& file, const Workspace& ws);

/// True when some block is set to the common file.
[[nodiscard]] bool anyCommonBlock(const Workspace& ws);

/// Loads the settings file as the program's start does. Returns Ok, or prints why not and returns
/// Usage for a missing file, Failed for an unreadable one.
int openSettings(Workspace& ws, SettingsFile& settings, const QString& path);

} // namespace tabulo::cli
