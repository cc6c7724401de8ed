/*
 * Turns account-marker tables into bytes and back. Reading runs in stages: the bytes are decoded
 * to text, the header row yields the separator, the text is split into records, and the records
 * are checked and gathered into a MarkerTable. Rows that arrive already split skip the first three
 * stages and meet the same checks. A failing stage returns no table and, when the caller passed an
 * error pointer, a message in Polish. The CSV and JSON writers walk the table's order list and
 * take their cells from one shared helper, so both give the same columns in the same sequence.
 */
#include "markerfile.h"

#include "codepage.h"
#include "filewrite.h"

#include <QFile>
#include <algorithm>
#include <array>
#include <vector>

namespace tabulo {

namespace {

// One row before its meaning is known: quotes are already resolved, but blanks around unquoted
// text are still there, and tableOf() trims them.
struct Record
{
    QStringList fields;
    int line = 0; // where it starts
};

// The separator of the header row: its first ";" or "," outside quotes; ";" when it has none.
QChar separatorOf(const QString& text)
{
    // Quotes are tracked so that a separator inside a quoted column name does not count: a header
    // of "a;b",c gives the comma. The scan stops at the first unquoted line break, so data rows
    // have no say.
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
        // The move leaves rec in an unspecified state, hence the fresh Record before the next row
        // is collected.
        out.push_back(std::move(rec));
        rec = Record{};
        rec.line = line;
    };
    int quoteLine = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == u'"') {
                // Two quotes in a row inside a quoted field stand for one, and the extra step of i
                // skips the second; otherwise it would be taken for the closing quote. "a""b"
                // gives a"b.
                if (i + 1 < text.size() && text.at(i + 1) == u'"') {
                    field += u'"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                // Counting only the LF makes a CRLF inside quotes one line, and keeps the line
                // numbers of later records right.
                if (c == u'\n')
                    ++line;
                field += c;
            }
            continue;
        }
        // A quote opens a quoted field only at its start; in ab"c it is an ordinary character.
        // wasQuoted outlives the closing quote until the field ends, so a second quoted part
        // cannot open in the same field and clear what was read.
        if (c == u'"' && field.trimmed().isEmpty() && !wasQuoted) {
            field.clear(); // blanks before the opening quote are no part of the value
            quoted = wasQuoted = true;
            quoteLine = line;
        } else if (c == sep) {
            endField();
        } else if (c == u'\r' || c == u'\n') {
            // CRLF is one line break; without the skip its LF would end a second, blank record.
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
            // Must come before endRecord(), which gives the next record the current line number.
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
    // The last row may lack a line break. After a final line break nothing is pending, so no extra
    // record appears.
    if (!field.isEmpty() || !rec.fields.isEmpty())
        endRecord();
    return true;
}

QString decoded(const QByteArray& bytes)
{
    const BomInfo bom = detectBom(bytes);
    if (bom.found)
        return decodeText(bytes.mid(bom.length), bom.encoding);
    // UTF-8 is tried first because its multi-byte patterns rarely occur by chance in Windows-1250
    // text, while plain ASCII reads the same either way.
    const std::string_view view(bytes.constData(), static_cast<size_t>(bytes.size()));
    return utf8::valid(view) ? QString::fromUtf8(bytes) : cp1250::decode(view);
}

// The table of records, the header row first.
std::optional<MarkerTable> tableOf(const std::vector<Record>& records, QString* error)
{
    const auto fail = [&](const QString& why) -> std::optional<MarkerTable> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (records.empty())
        return fail(QStringLiteral("plik jest pusty"));

    // The columns by name; -1 for one the header does not name.
    enum Column { Konto, S12_1, S12_2, S12_3, S3, Stan, Nazwa, Powod, Count };
    static constexpr std::array<const char*, Count> kNames{"konto", "S_12_1", "S_12_2", "S_12_3",
                                                           "S_3",   "stan",   "nazwa",  "powod"};
    std::array<qsizetype, Count> at;
    at.fill(-1);
    const QStringList& header = records.front().fields;
    // Column order is free and the first of two equal names wins: "nazwa;Konto;S_12_1" sets
    // at[Konto] to 1 and at[S12_1] to 2.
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
        // A column missing from the header and a row too short to reach it both give an empty
        // string, so short rows are accepted.
        const auto cell = [&](Column c) { return at[c] < 0 ? QString() : rec.fields.value(at[c]).trimmed(); };
        // Blank lines and rows of bare separators are skipped, while a row with some content but
        // no account fails the whole table.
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
        m.name = cell(Nazwa);
        m.reason = cell(Powod);
        m.line = rec.line;
        const QString state = cell(Stan);
        // An empty state keeps the default of confirmed; any word other than the two known ones is
        // an error.
        if (state.compare(kMarkerProposed, Qt::CaseInsensitive) == 0)
            m.confirmed = false;
        else if (!state.isEmpty() && state.compare(kMarkerConfirmed, Qt::CaseInsensitive) != 0)
            return fail(QStringLiteral("niepoprawny stan \"%1\" w wierszu %2 (dozwolone: zatwierdzony, propozycja)")
                            .arg(state)
                            .arg(rec.line));
        // Has to run before the insert, which would silently replace the earlier row. Codes are
        // compared exactly, letter case included.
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

} // namespace

std::optional<MarkerTable> parseMarkerFile(const QByteArray& bytes, QString* error)
{
    const QString text = decoded(bytes);
    std::vector<Record> records;
    int openLine = 0;
    if (!splitRecords(text, separatorOf(text), records, openLine)) {
        if (error)
            *error = QStringLiteral("cudzysłów otwarty w wierszu %1 nie jest zamknięty").arg(openLine);
        return std::nullopt;
    }
    return tableOf(records, error);
}

std::optional<MarkerTable> markerTableFromRows(const std::vector<QStringList>& rows, QString* error)
{
    std::vector<Record> records;
    records.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        records.push_back({rows[i], static_cast<int>(i) + 1});
    return tableOf(records, error);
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
    // The message is collected locally so the path can be put in front of it, and so error may be
    // null.
    QString why;
    std::optional<MarkerTable> table = parseMarkerFile(bytes, &why);
    if (!table && error)
        *error = QStringLiteral("Plik znaczników \"%1\": %2").arg(path, why);
    return table;
}

namespace {

// A CSV field: quoted when it holds the separator, a quote, a line break or blanks at its ends,
// which the reader would otherwise take apart or trim away.
void appendField(QString& out, const QString& field)
{
    const bool quote = field.contains(u';') || field.contains(u'"') || field.contains(u'\n') ||
                       field.contains(u'\r') || field != field.trimmed();
    if (!quote) {
        out += field;
        return;
    }
    out += u'"';
    // Works on a copy, since replace() changes the string in place.
    out += QString(field).replace(QStringLiteral("\""), QStringLiteral("\"\""));
    out += u'"';
}

// The cells of a row in kMarkerColumns' order.
QStringList cellsOf(const QString& account, const AccountMarkers& m)
{
    // markerJsonBytes() pairs these cells with kMarkerColumns by index, so a change in either list
    // needs the same change in the other.
    return {account, m.name, m.s12_1, m.s12_2, m.s12_3, m.s3, m.confirmed ? kMarkerConfirmed : kMarkerProposed,
            m.reason};
}

QString jsonString(const QString& s)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : s) {
        switch (c.unicode()) {
        case u'"':
        case u'\\':
            out += u'\\';
            out += c;
            break;
        case u'\n':
            out += QStringLiteral("\\n");
            break;
        case u'\r':
            out += QStringLiteral("\\r");
            break;
        case u'\t':
            out += QStringLiteral("\\t");
            break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QChar(u'0'));
            else
                out += c;
        }
    }
    return out + u'"';
}

} // namespace

QByteArray markerFileBytes(const MarkerTable& table)
{
    QString text;
    const auto row = [&](const QStringList& cells) {
        for (qsizetype i = 0; i < cells.size(); ++i) {
            if (i > 0)
                text += u';';
            appendField(text, cells.at(i));
        }
        text += QStringLiteral("\r\n");
    };
    row(kMarkerColumns);
    // The order list drives the output because a QHash has no fixed iteration order; a code
    // without an entry in the hash is passed over.
    for (const QString& account : table.order)
        if (const AccountMarkers* m = table.find(account))
            row(cellsOf(account, *m));
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

bool writeMarkerFile(const QString& path, const MarkerTable& table, QString* error)
{
    QString reason;
    if (writeFileAtomically(path, markerFileBytes(table), &reason))
        return true;
    if (error)
        *error = QStringLiteral("Nie można zapisać pliku znaczników \"%1\": %2").arg(path, reason);
    return false;
}

QByteArray markerJsonBytes(const MarkerTable& table)
{
    QString text = QStringLiteral("[");
    bool first = true;
    for (const QString& account : table.order) {
        const AccountMarkers* m = table.find(account);
        if (!m)
            continue;
        // The comma goes before each object but the first written one. A flag tracks this rather
        // than the position, since skipped accounts write nothing.
        text += first ? QStringLiteral("\n  {") : QStringLiteral(",\n  {");
        first = false;
        const QStringList cells = cellsOf(account, *m);
        for (qsizetype i = 0; i < cells.size(); ++i) {
            if (i > 0)
                text += QStringLiteral(", ");
            text += jsonString(kMarkerColumns.at(i)) + QStringLiteral(": ") +
                    (cells.at(i).isEmpty() ? QStringLiteral("null") : jsonString(cells.at(i)));
        }
        text += u'}';
    }
    // With no object written the result is "[]" on one line.
    text += first ? QStringLiteral("]\n") : QStringLiteral("\n]\n");
    return text.toUtf8();
}

} // namespace tabulo
