/*
 * Turns findings and their counts into text: Polish lines for people, CSV and JSON for other
 * programs. The writers take the list in the order given, neither sorting nor filtering it, and
 * build the whole output in memory. Lines for people take their words from severityText and
 * locationText, while CSV and JSON use the fixed names of severityName and sectionName. A row of 0
 * and a missing key mean "none" in both kinds of output.
 */
#include "findingsformat.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tabulo::checks {

QString severityText(Severity s) { return s == Severity::Error ? QStringLiteral("błąd") : QStringLiteral("ostrzeżenie"); }

// Row 0 stands for the whole table, so such a finding gets a phrase of its own in place of a row
// number.
QString locationText(const Finding& f)
{
    if (f.row > 0)
        return QStringLiteral("%1, wiersz %2").arg(sectionName(f.section)).arg(f.row);
    switch (f.section) {
    case Section::Naglowek:
        return QStringLiteral("Naglowek");
    case Section::Kontrahent:
        return QStringLiteral("Kontrahent (cała lista)");
    case Section::ZOiS:
        return QStringLiteral("ZOiS (całe zestawienie)");
    case Section::Dziennik:
        return QStringLiteral("Dziennik (cały)");
    case Section::KontoZapis:
        return QStringLiteral("KontoZapis (całe)");
    }
    return {};
}

QString findingsText(const std::vector<Finding>& findings)
{
    QString out;
    for (const Finding& f : findings) {
        out += severityText(f.severity) + QStringLiteral(" | ") + locationText(f);
        if (f.key)
            out += QStringLiteral(" | ") + *f.key;
        out += QStringLiteral(" | ") + f.code + QStringLiteral(" | ") + f.message + u'\n';
    }
    return out;
}

namespace {

QString csvField(const QString& s)
{
    // A comma, quote or line break would split the field, so it is then quoted and its inner
    // quotes doubled: a "b", c becomes "a ""b"", c".
    if (!s.contains(u',') && !s.contains(u'"') && !s.contains(u'\n') && !s.contains(u'\r'))
        return s;
    QString q = s;
    q.replace(u'"', QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

} // namespace

QByteArray findingsCsv(const std::vector<Finding>& findings)
{
    QString out = QStringLiteral("code,severity,message,table,row,key\r\n");
    for (const Finding& f : findings)
        out += QStringList{csvField(f.code), severityName(f.severity), csvField(f.message), sectionName(f.section),
                           f.row > 0 ? QString::number(f.row) : QString(), f.key ? csvField(*f.key) : QString()}
                   .join(u',') +
               QStringLiteral("\r\n");
    return out.toUtf8();
}

QByteArray findingsJson(const std::vector<Finding>& findings)
{
    QJsonArray array;
    // QJsonObject sorts its members by name, so the order written here is not the order in the
    // output.
    for (const Finding& f : findings)
        array.append(QJsonObject{{QStringLiteral("code"), f.code},
                                 {QStringLiteral("severity"), severityName(f.severity)},
                                 {QStringLiteral("message"), f.message},
                                 {QStringLiteral("table"), sectionName(f.section)},
                                 {QStringLiteral("row"), f.row > 0 ? QJsonValue(static_cast<double>(f.row)) : QJsonValue()},
                                 {QStringLiteral("key"), f.key ? QJsonValue(*f.key) : QJsonValue()}});
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

QString countsText(const CheckResult& result)
{
    return QStringLiteral("Błędy: %1, ostrzeżenia: %2").arg(result.errors).arg(result.warnings);
}

} // namespace tabulo::checks
