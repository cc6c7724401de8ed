#pragma once

#include "inifile.h"
#include "workspace.h"

#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QLockFile;

namespace tabulo {

/// The switches of the program's command line.
struct CommandLine
{
    bool hasCnf = false; ///< "-cnf" given (with or without a value)
    QString cnf;         ///< its value
    bool k = false;      ///< "-k": show the configuration tabs
    bool xml = false;    ///< "-xml": show the template tab
    bool help = false;    ///< "--help", "-h" or "/?": print the usage and end
    bool version = false; ///< "--version": print the version and end

    /// Parses the arguments after the program name.
    [[nodiscard]] static CommandLine parse(const QStringList& args);
    /// "JPK_KR1_Ustawienia.ini", or "JPK_KR1_Config%s.ini" cut after its last path delimiter.
    [[nodiscard]] QString settingsFileName() const;
};

/// How a persisted control value is written.
enum class ValueForm { Text, Boolean, Integer, TabName };

/// One of the 61 persisted control values, stored under "<component>_<property>".
struct PersistedValue
{
    QString component;
    QString property;
    ValueForm form;
    [[nodiscard]] QString key() const { return component + u'_' + property; }
};

/// The persisted control values of a document's settings file, in the order they are written;
/// for JPK_KR(1) the window's long-standing order.
[[nodiscard]] const QList<PersistedValue>& persistedValues(const DocumentSpec& doc = jpkKr1());

/// The main window's section in the settings file.
inline const QString kMainSection = QStringLiteral("Form_ImportJPK_KR1");
/// The key of the main section naming the document type of a settings file other than JPK_KR(1).
inline const QString kStructureKey = QStringLiteral("Struktura");
/// The grids whose column layouts are stored.
[[nodiscard]] const QStringList& storedGrids(const DocumentSpec& doc = jpkKr1());

/// The document type a settings file holds: JPK_KR_PD(1) for "Struktura=JPK_KR_PD" in its main
/// section, JPK_KR(1) for a file without the key.
[[nodiscard]] const DocumentSpec& settingsDocument(const IniFile& ini);
/// The document type of the settings file at path, read as SettingsFile::load reads it; JPK_KR(1)
/// for a file that is missing or cannot be read (whoever reads it next says why).
[[nodiscard]] const DocumentSpec& settingsFileDocument(const QString& path);
/// The value of the structure key for a document; empty for JPK_KR(1), whose files have none.
[[nodiscard]] QString structureName(const DocumentSpec& doc);

/// Reads "TRUE"/"YES"/"Y"/"FALSE"/"NO"/"N" in any letter case.
[[nodiscard]] std::optional<bool> parseIniBool(const QString& text);

/// Applies the stored values to the workspace; a value that does not convert is skipped alone.
/// The desktop size picks the placement keys stored for it.
void restoreSettings(Workspace& ws, const IniFile& ini, QSize desktop = {});
/// Collects the workspace's persisted values, placement and grid layouts into the settings. A
/// document other than JPK_KR(1) also gets its structure key, and the file is written as UTF-8
/// with a byte-order mark, so that header values keep every character.
void saveSettings(const Workspace& ws, IniFile& ini, QSize desktop = {});

/// Copies the persisted values both documents' settings files keep from one workspace to the
/// other, but the output file, which names the other document.
void copySharedSettings(const Workspace& from, Workspace& to);

/// A named text value ("NAG", "ZOiS", "DZ", "KZ", "DEF"); empty when none is stored.
[[nodiscard]] QString namedText(const IniFile& ini, const QString& name);
void setNamedText(IniFile& ini, const QString& name, const QString& text);

/// The settings file of one run: read at start, written once at the end unless read-only.
class SettingsFile
{
public:
    SettingsFile();
    ~SettingsFile();
    SettingsFile(const SettingsFile&) = delete;
    SettingsFile& operator=(const SettingsFile&) = delete;

    /// Reads the file; a missing file means defaults and is no error. False when unreadable or
    /// when the name is taken by something other than a regular file (a FIFO, a device, a
    /// folder), which is then neither read nor written (see fault()).
    bool load(const QString& path);
    /// Writes the file atomically; does nothing and returns false when it is not writable().
    /// On a failed write the old file stays and reason (when given) says why.
    bool save(QString* reason = nullptr) const;

    /// How claim() went.
    enum class Claim { Taken, InUse, NoLock };
    /// Takes the file for this program's writing at close, through a lock file beside it that
    /// lives as long as this object. InUse: another running program holds it, and this one
    /// will not write the file. NoLock: no lock can be made (a read-only folder), and the file
    /// is treated as read-only. A dead program's lock is taken over.
    Claim claim(const QString& path);
    /// Gives the file up (its lock removed) for the next window or program; this object writes it
    /// no more.
    void release();

    [[nodiscard]] const QString& path() const { return m_path; }
    /// True for a file without the write permission, or with no lock to be made.
    [[nodiscard]] bool readOnly() const { return m_readOnly || m_noLock; }
    /// True when another running program holds the file.
    [[nodiscard]] bool inUse() const { return m_inUse; }
    /// Whether save() writes the file.
    [[nodiscard]] bool writable() const;
    /// Why the file was not read (a name taken by no regular file); empty otherwise.
    [[nodiscard]] const QString& fault() const { return m_fault; }
    IniFile ini;

private:
    QString m_path;
    QString m_fault;
    bool m_readOnly = false;
    bool m_noLock = false;
    bool m_inUse = false;
    bool m_released = false;
    std::unique_ptr<QLockFile> m_lock;
};

/// The message of a second program on a settings file in use.
[[nodiscard]] QString settingsInUseMessage(const QString& path);

} // namespace tabulo
