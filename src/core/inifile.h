#pragma once

#include "codepage.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace tabulo {

/// An INI file held in memory: sections and keys in their order, looked up without regard to
/// letter case. Read in the encoding of its byte-order mark, else Windows-1250; written back in
/// the same encoding with CR LF line ends.
class IniFile
{
public:
    IniFile() = default;

    /// Parses INI text (comments ";" dropped, blanks around keys and values removed).
    void parse(const QString& text);
    /// Reads a file; a missing file gives an empty store and true, an unreadable one false.
    bool load(const QString& path);
    /// The whole text as it is written (CR LF line ends).
    [[nodiscard]] QString toText() const;
    /// Writes the file atomically in its encoding; false (the old file intact, reason set) on failure.
    bool save(const QString& path, QString* reason = nullptr) const;

    [[nodiscard]] std::optional<QString> value(const QString& section, const QString& key) const;
    void setValue(const QString& section, const QString& key, const QString& value);
    void removeKey(const QString& section, const QString& key);
    [[nodiscard]] QStringList sections() const;
    [[nodiscard]] QStringList keys(const QString& section) const;
    void removeSection(const QString& section);

    /// The encoding the file was read in and is written in.
    [[nodiscard]] TextEncoding encoding() const { return m_encoding; }
    [[nodiscard]] bool hasBom() const { return m_bom; }
    void setEncoding(TextEncoding encoding, bool bom)
    {
        m_encoding = encoding;
        m_bom = bom;
    }

private:
    struct Entry
    {
        QString key;
        QString value;
    };
    struct Section
    {
        QString name;
        QList<Entry> entries;
        QHash<QString, qsizetype> index; // case-folded key -> entry
        void reindex();
    };
    Section* findSection(const QString& name);
    [[nodiscard]] const Section* findSection(const QString& name) const;
    Section& addSection(const QString& name);
    void reindex();

    // Sections and keys are found through hashes: a settings file of many keys costs in
    // proportion to its size, not to its square.
    QList<Section> m_sections;
    QHash<QString, qsizetype> m_index; // case-folded section name -> section
    TextEncoding m_encoding = TextEncoding::Windows1250;
    bool m_bom = false;
};

} // namespace tabulo
