/*
 * Reads INI text into an ordered list of sections with ordered entries, and writes it back in that
 * order. Lookups ignore letter case: an index from the case-folded name to the list position
 * stands beside the sections, and another beside each section's entries. Every change to a list
 * must keep its index in step: appending adds one position, removing rebuilds the index. Loading
 * remembers the encoding and whether there was a byte order mark, and saving uses both again.
 */
#include "inifile.h"

#include "filewrite.h"

#include <QFile>
#include <QRegularExpression>

namespace tabulo {

namespace {

// Blanks and control characters (codes up to 32) around a name or a value; a no-break space
// may belong to a marker and stays.
QStringView trim32(QStringView s)
{
    // For "  a b " b stops at 2 and e at 5, giving "a b"; a text of blanks only ends with b == e
    // and gives an empty view.
    qsizetype b = 0, e = s.size();
    while (b < e && s[b].unicode() <= 32)
        ++b;
    while (e > b && s[e - 1].unicode() <= 32)
        --e;
    return s.mid(b, e - b);
}

QString folded(const QString& name) { return name.toCaseFolded(); }

} // namespace

void IniFile::Section::reindex()
{
    index.clear();
    for (qsizetype i = 0; i < entries.size(); ++i)
        index.insert(folded(entries[i].key), i);
}

void IniFile::reindex()
{
    m_index.clear();
    for (qsizetype i = 0; i < m_sections.size(); ++i)
        m_index.insert(folded(m_sections[i].name), i);
}

// Callers check first that the name is absent, as a second section of that name would take over
// its index entry. The returned reference holds only until the section list changes.
IniFile::Section& IniFile::addSection(const QString& name)
{
    // The size before the append is the position the new section gets.
    m_index.insert(folded(name), m_sections.size());
    m_sections.append(Section{name, {}, {}});
    return m_sections.last();
}

void IniFile::parse(const QString& text)
{
    m_sections.clear();
    m_index.clear();
    QString current;
    bool inSection = false;
    const auto lines = QStringView(text).split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    for (QStringView raw : lines) {
        const QStringView line = trim32(raw);
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        // A lone "[" fails the second test, so the length passed to mid is never negative.
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            current = trim32(line.mid(1, line.size() - 2)).toString();
            // A repeated header continues the section already there, in any letter case.
            if (!findSection(current))
                addSection(current);
            inSection = true;
            continue;
        }
        // Lines before the first header belong to no section and are dropped, as comments are, so
        // a later save does not write them.
        if (!inSection)
            continue;
        // Only the first "=" separates: "a=b=c" gives key "a" and value "b=c". A line without one
        // is a key with an empty value.
        const qsizetype eq = line.indexOf(u'=');
        const QString key = trim32(eq < 0 ? line : line.left(eq)).toString();
        const QString value = eq < 0 ? QString() : trim32(line.mid(eq + 1)).toString();
        if (key.isEmpty())
            continue;
        setValue(current, key, value);
    }
}

bool IniFile::load(const QString& path)
{
    m_sections.clear();
    m_index.clear();
    QFile f(path);
    // A missing file counts as an empty one; a file that cannot be opened gives false, with the
    // old sections already cleared.
    if (!f.exists())
        return true;
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = f.readAll();
    const BomInfo bom = detectBom(data);
    m_encoding = bom.found ? bom.encoding : TextEncoding::Windows1250;
    m_bom = bom.found;
    parse(decodeText(data.mid(bom.length), m_encoding));
    return true;
}

QString IniFile::toText() const
{
    QString out;
    bool first = true;
    for (const auto& s : m_sections) {
        if (!first)
            out += QStringLiteral("\r\n");
        first = false;
        out += u'[' + s.name + QStringLiteral("]\r\n");
        for (const auto& e : s.entries)
            out += e.key + u'=' + e.value + QStringLiteral("\r\n");
    }
    return out;
}

bool IniFile::save(const QString& path, QString* reason) const
{
    QByteArray data = m_bom ? bomFor(m_encoding) : QByteArray();
    data += encodeText(toText(), m_encoding);
    return writeFileAtomically(path, data, reason);
}

IniFile::Section* IniFile::findSection(const QString& name)
{
    const auto it = m_index.constFind(folded(name));
    return it == m_index.cend() ? nullptr : &m_sections[*it];
}

const IniFile::Section* IniFile::findSection(const QString& name) const
{
    const auto it = m_index.constFind(folded(name));
    return it == m_index.cend() ? nullptr : &m_sections[*it];
}

// No value means the section or key is absent; a key stored without text gives an empty string
// instead.
std::optional<QString> IniFile::value(const QString& section, const QString& key) const
{
    if (const Section* s = findSection(section))
        if (const auto it = s->index.constFind(folded(key)); it != s->index.cend())
            return s->entries[*it].value;
    return std::nullopt;
}

void IniFile::setValue(const QString& section, const QString& key, const QString& value)
{
    Section* s = findSection(section);
    if (!s)
        s = &addSection(section);
    const QString k = folded(key);
    if (const auto it = s->index.constFind(k); it != s->index.cend()) {
        // A repeated key takes the last value but keeps its first place and spelling.
        s->entries[*it].value = value;
        return;
    }
    s->index.insert(k, s->entries.size());
    s->entries.append(Entry{key, value});
}

void IniFile::removeKey(const QString& section, const QString& key)
{
    if (Section* s = findSection(section)) {
        s->entries.removeIf([&](const Entry& e) { return folded(e.key) == folded(key); });
        // Entries after the removed one have moved up, so their stored positions are stale until
        // this rebuild.
        s->reindex();
    }
}

QStringList IniFile::sections() const
{
    QStringList out;
    for (const auto& s : m_sections)
        out << s.name;
    return out;
}

QStringList IniFile::keys(const QString& section) const
{
    QStringList out;
    if (const Section* s = findSection(section))
        for (const auto& e : s->entries)
            out << e.key;
    return out;
}

void IniFile::removeSection(const QString& section)
{
    m_sections.removeIf([&](const Section& s) { return folded(s.name) == folded(section); });
    reindex();
}

} // namespace tabulo
