#include "markerfile.h"

#include "codepage.h"

#include <QFile>
#include <algorithm>
#include <array>
#include <vector>

namespace tabulo {

namespace {

struct Record
{
    QStringList fields;
    int line = 0; // where it starts
};

// The separator of the header row: its first ";" or "," outside quotes; ";" when it has none.
QChar separatorOf(const QString& text)
{
    bool quoted = false;
    for (const QChar c : text) {
        if (c == u'"')
            quoted = !quoted;
        else if (!quoted && (c == u';' || c == u','))
            return c;
        else if (!quoted && (c == u'\n' || c == u'\r'))
            break;
    }
    return u';';
}

// RFC 4180 records: a quoted field may hold the separator, line breaks and doubled quotes.
bool splitRecords(const QString& text, QChar sep, std::vector<Record>& out, int& openLine)
{
    Record rec;
    QString field;
    int line = 1;
    rec.line = 1;
    bool quoted = false, wasQuoted = false;
    const auto endField = [&] {
        rec.fields.append(field);
        field.clear();
        wasQuoted = false;
    };
    const auto endRecord = [&] {
        endField();
        out.push_back(std::move(rec));
        rec = Record{};
        rec.line = line;
    };
    int quoteLine = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == u'"') {
                if (i + 1 < text.size() && text.at(i + 1) == u'"') {
                    field += u'"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                if (c == u'\n')
                    ++line;
                field += c;
            }
            continue;
        }
        if (c == u'"' && field.trimmed().isEmpty() && !wasQuoted) {
            field.clear(); // blanks before the opening quote are no part of the value
            quoted = wasQuoted = true;
            quoteLine = line;
        } else if (c == sep) {
            endField();
        } else if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
            ++line;
            endRecord();
        } else {
            field += c;
        }
    }
    if (quoted) {
        openLine = quoteLine;
        return false;
    }
    if (!field.isEmpty() || !rec.fields.isEmpty())
        endRecord();
    return true;
}

QString decoded(const QByteArray& bytes)
{
    const BomInfo bom = detectBom(bytes);
    if (bom.found)
        return decodeText(bytes.mid(bom.length), bom.encoding);
    const std::string_view view(bytes.constData(), static_cast<size_t>(bytes.size()));
    return utf8::valid(view) ? QString::fromUtf8(bytes) : cp1250::decode(view);
}

} // namespace

std::optional<MarkerTable> parseMarkerFile(const QByteArray& bytes, QString* error)
{
    const auto fail = [&](const QString& why) -> std::optional<MarkerTable> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    const QString text = decoded(bytes);
    std::vector<Record> records;
    int openLine = 0;
    if (!splitRecords(text, separatorOf(text), records, openLine))
        return fail(QStringLiteral("cudzysłów otwarty w wierszu %1 nie jest zamknięty").arg(openLine));
    if (records.empty())
        return fail(QStringLiteral("plik jest pusty"));

    // The columns by name; -1 for one the header does not name.
    enum Column { Konto, S12_1, S12_2, S12_3, S3, Stan, Count };
    static constexpr std::array<const char*, Count> kNames{"konto", "S_12_1", "S_12_2", "S_12_3", "S_3", "stan"};
    std::array<qsizetype, Count> at;
    at.fill(-1);
    const QStringList& header = records.front().fields;
    for (qsizetype i = 0; i < header.size(); ++i)
        for (size_t c = 0; c < kNames.size(); ++c)
            if (at[c] < 0 && header.at(i).trimmed().compare(QLatin1StringView(kNames[c]), Qt::CaseInsensitive) == 0)
                at[c] = i;
    for (const Column required : {Konto, S12_1})
        if (at[required] < 0)
            return fail(QStringLiteral("brak kolumny \"%1\" w wierszu nagłówka").arg(QLatin1StringView(kNames[required])));

    MarkerTable table;
    for (size_t r = 1; r < records.size(); ++r) {
        const Record& rec = records[r];
        const auto cell = [&](Column c) { return at[c] < 0 ? QString() : rec.fields.value(at[c]).trimmed(); };
        const bool empty =
            std::all_of(rec.fields.cbegin(), rec.fields.cend(), [](const QString& f) { return f.trimmed().isEmpty(); });
        if (empty)
            continue;
        const QString account = cell(Konto);
        if (account.isEmpty())
            return fail(QStringLiteral("brak konta w wierszu %1").arg(rec.line));
        AccountMarkers m;
        m.s12_1 = cell(S12_1);
        m.s12_2 = cell(S12_2);
        m.s12_3 = cell(S12_3);
        m.s3 = cell(S3);
        m.line = rec.line;
        const QString state = cell(Stan);
        if (state.compare(u"propozycja", Qt::CaseInsensitive) == 0)
            m.confirmed = false;
        else if (!state.isEmpty() && state.compare(u"zatwierdzony", Qt::CaseInsensitive) != 0)
            return fail(QStringLiteral("niepoprawny stan \"%1\" w wierszu %2 (dozwolone: zatwierdzony, propozycja)")
                            .arg(state)
                            .arg(rec.line));
        if (const AccountMarkers* before = table.find(account))
            return fail(QStringLiteral("konto \"%1\" występuje dwa razy (wiersze %2 i %3)")
                            .arg(account)
                            .arg(before->line)
                            .arg(rec.line));
        table.accounts.insert(account, m);
        table.order.append(account);
    }
    return table;
}

std::optional<MarkerTable> readMarkerFile(const QString& path, QString* error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Nie można odczytać pliku znaczników \"%1\": %2").arg(path, f.errorString());
        return std::nullopt;
    }
    const QByteArray bytes = f.readAll();
    QString why;
    std::optional<MarkerTable> table = parseMarkerFile(bytes, &why);
    if (!table && error)
        *error = QStringLiteral("Plik znaczników \"%1\": %2").arg(path, why);
    return table;
}

} // namespace tabulo
