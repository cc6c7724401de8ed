#include "inifile.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>

namespace tabulo {

void IniFile::parse(const QString& text)
{
    m_sections.clear();
    Section* current = nullptr;
    const auto lines = QStringView(text).split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    for (QStringView raw : lines) {
        const QStringView line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            const QString name = line.mid(1, line.size() - 2).trimmed().toString();
            current = findSection(name);
            if (!current) {
                m_sections.append(Section{name, {}});
                current = &m_sections.last();
            }
            continue;
        }
        if (!current)
            continue;
        const qsizetype eq = line.indexOf(u'=');
        const QString key = (eq < 0 ? line : line.left(eq)).trimmed().toString();
        const QString value = eq < 0 ? QString() : line.mid(eq + 1).trimmed().toString();
        if (key.isEmpty())
            continue;
        setValue(current->name, key, value);
        current = findSection(current->name); // the list may have moved
    }
}

bool IniFile::load(const QString& path)
{
    m_sections.clear();
    QFile f(path);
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

bool IniFile::save(const QString& path) const
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QByteArray data = m_bom ? bomFor(m_encoding) : QByteArray();
    data += encodeText(toText(), m_encoding);
    if (f.write(data) != data.size()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

IniFile::Section* IniFile::findSection(const QString& name)
{
    for (auto& s : m_sections)
        if (s.name.compare(name, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

const IniFile::Section* IniFile::findSection(const QString& name) const
{
    for (const auto& s : m_sections)
        if (s.name.compare(name, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

std::optional<QString> IniFile::value(const QString& section, const QString& key) const
{
    if (const Section* s = findSection(section))
        for (const auto& e : s->entries)
            if (e.key.compare(key, Qt::CaseInsensitive) == 0)
                return e.value;
    return std::nullopt;
}

void IniFile::setValue(const QString& section, const QString& key, const QString& value)
{
    Section* s = findSection(section);
    if (!s) {
        m_sections.append(Section{section, {}});
        s = &m_sections.last();
    }
    for (auto& e : s->entries)
        if (e.key.compare(key, Qt::CaseInsensitive) == 0) {
            e.value = value;
            return;
        }
    s->entries.append(Entry{key, value});
}

void IniFile::removeKey(const QString& section, const QString& key)
{
    if (Section* s = findSection(section))
        s->entries.removeIf([&](const Entry& e) { return e.key.compare(key, Qt::CaseInsensitive) == 0; });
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
    m_sections.removeIf([&](const Section& s) { return s.name.compare(section, Qt::CaseInsensitive) == 0; });
}

} // namespace tabulo
