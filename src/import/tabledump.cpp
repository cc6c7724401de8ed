/*
 * Writes a workspace as semicolon-separated UTF-8 text: one file of header fields, then one per
 * ledger section. dumpWorkspace builds each text in memory with headerCsv or tableCsv and writes
 * it before building the next, stopping at the first failure. Cell text that could break the
 * format is quoted by appendCell; nulls and unset dates become empty cells.
 */
#include "tabledump.h"

#include "core/codepage.h"
#include "core/filewrite.h"

#include <QDir>
#include <charconv>

namespace tabulo {

namespace {

// Quotes a text only when it holds a semicolon, a quote or a line break, doubling the inner
// quotes: a"b;c becomes "a""b;c".
void appendCell(std::string& out, const QString& text)
{
    const QByteArray u8 = text.toUtf8();
    if (u8.contains(';') || u8.contains('"') || u8.contains('\n') || u8.contains('\r')) {
        QByteArray q = u8;
        q.replace("\"", "\"\"");
        out.push_back('"');
        out.append(q.constData(), static_cast<size_t>(q.size()));
        out.push_back('"');
    } else {
        out.append(u8.constData(), static_cast<size_t>(u8.size()));
    }
}

} // namespace

QByteArray tableCsv(const LedgerTable& table)
{
    std::string out;
    for (int c = 0; c < table.fieldCount(); ++c) {
        if (c)
            out.push_back(';');
        appendCell(out, table.field(c).name);
    }
    out.push_back('\n');
    char buf[64];
    const bool utf8 = table.cellText() == CellText::Utf8;
    for (qsizetype r = 0; r < table.rowCount(); ++r) {
        for (int c = 0; c < table.fieldCount(); ++c) {
            if (c)
                out.push_back(';');
            // The separator is already out, so a null still takes its place in the row and later
            // columns do not shift.
            if (table.isNull(r, c))
                continue;
            switch (table.field(c).type) {
            case FieldType::String: {
                const std::string_view bytes = table.stringBytes(r, c);
                // These four characters have the same single-byte codes in Windows-1250 and UTF-8,
                // so the raw bytes can be searched in either form; only a cell that needs quotes
                // is fetched as a QString.
                const bool quote = bytes.find_first_of(";\"\r\n") != std::string_view::npos;
                if (quote)
                    appendCell(out, table.string(r, c));
                else if (utf8)
                    out.append(bytes);
                else
                    cp1250::appendUtf8(bytes, out);
                break;
            }
            case FieldType::Integer:
                out.append(std::to_string(table.integer(r, c)));
                break;
            case FieldType::Float: {
                // The shortest text of the value: "12.5", "3".
                std::size_t n = writeAmount(table.amount(r, c).cents(), buf);
                // Cutting zeros relies on the decimal point to stop the loop: "100.00" becomes
                // "100." here and "100" below, while "12.50" ends as "12.5".
                while (buf[n - 1] == '0')
                    --n;
                if (buf[n - 1] == '.')
                    --n;
                out.append(buf, n);
                break;
            }
            case FieldType::Date:
                out.append(qdateFromDateValue(table.date(r, c)).toString(QStringLiteral("yyyy-MM-dd")).toStdString());
                break;
            }
        }
        out.push_back('\n');
    }
    return QByteArray(out.data(), static_cast<qsizetype>(out.size()));
}

QByteArray headerCsv(const Workspace& ws)
{
    std::string out = "pole;wartosc\n";
    // Every field the window shows, in its order; the file's fixed texts have no box.
    for (const HeaderFieldSpec& h : ws.document().header) {
        if (!h.box)
            continue;
        out.append(h.element);
        out.push_back(';');
        switch (h.kind) {
        case ControlKind::Date:
            // An unset date leaves the value empty, but the line with the field's name is still
            // written.
            if (const auto d = ws.headerDate(h))
                out.append(d->toString(QStringLiteral("yyyy-MM-dd")).toStdString());
            break;
        case ControlKind::Check:
            out.append(ws.headerChecked(h) ? "TRUE" : "FALSE");
            break;
        default:
            appendCell(out, ws.header(h));
            break;
        }
        out.push_back('\n');
    }
    return QByteArray(out.data(), static_cast<qsizetype>(out.size()));
}

bool dumpWorkspace(const Workspace& ws, const QString& dir, QString* error)
{
    if (!QDir().mkpath(dir)) {
        if (error)
            *error = QStringLiteral("Nie można utworzyć katalogu \"%1\"").arg(dir);
        return false;
    }
    const auto write = [&](const char* name, const QByteArray& bytes) {
        const QString path = QDir(dir).filePath(QString::fromLatin1(name));
        QString reason;
        if (writeFileAtomically(path, bytes, &reason))
            return true;
        if (error)
            *error = QStringLiteral("Nie można zapisać pliku \"%1\": %2").arg(path, reason);
        return false;
    };
    if (!write("naglowek.csv", headerCsv(ws)))
        return false;
    // One section's text at a time: the tables may hold millions of rows.
    const auto& sections = ws.document().sections;
    // Ledgers are taken by the section's index, so both lists must keep the same order. A failure
    // here leaves the files written earlier in place.
    for (size_t i = 0; i < sections.size(); ++i)
        if (!write(sections[i].dumpFile, tableCsv(ws.ledgers()[i])))
            return false;
    return true;
}

} // namespace tabulo
