#pragma once

#include "inifile.h"
#include "workspace.h"

#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>

namespace tabulo {

/// The switches of the program's command line.
struct CommandLine
{
    bool hasCnf = false; ///< "-cnf" given (with or without a value)
    QString cnf;         ///< its value
    bool k = false;      ///< "-k": show the configuration tabs
    bool xml = false;    ///< "-xml": show the template tab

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

/// The persisted control values in the order the window lists them.
[[nodiscard]] const QList<PersistedValue>& persistedValues();

/// The main window's section in the settings file.
inline const QString kMainSection = QStringLiteral("Form_ImportJPK_KR1");
/// The grids whose column layouts are stored.
[[nodiscard]] const QStringList& storedGrids();

/// Reads "TRUE"/"YES"/"Y"/"FALSE"/"NO"/"N" in any letter case.
[[nodiscard]] std::optional<bool> parseIniBool(const QString& text);

/// Applies the stored values to the workspace; a value that does not convert is skipped alone.
/// The desktop size picks the placement keys stored for it.
void restoreSettings(Workspace& ws, const IniFile& ini, QSize desktop = {});
/// Collects the workspace's persisted values, placement and grid layouts into the settings.
void saveSettings(const Workspace& ws, IniFile& ini, QSize desktop = {});

/// A named text value ("NAG", "ZOiS", "DZ", "KZ", "DEF"); empty when none is stored.
[[nodiscard]] QString namedText(const IniFile& ini, const QString& name);
void setNamedText(IniFile& ini, const QString& name, const QString& text);

/// The settings file of one run: read at start, written once at the end unless read-only.
class SettingsFile
{
public:
    /// Reads the file; a missing file means defaults and is no error. False when unreadable.
    bool load(const QString& path);
    /// Writes the file atomically; does nothing and returns false for a read-only file.
    bool save() const;

    [[nodiscard]] const QString& path() const { return m_path; }
    [[nodiscard]] bool readOnly() const { return m_readOnly; }
    IniFile ini;

private:
    QString m_path;
    bool m_readOnly = false;
};

} // namespace tabulo
