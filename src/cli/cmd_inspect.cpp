/*
 * Examines one import file without importing it and prints what was recognised, as text or JSON.
 * Recognition runs first. Each recognised block is then turned into a report holding a sample line
 * split into fields and, when a settings file was given, a preview of the mapping applied to that
 * same line. With settings there is also a list of format differences, which relies on the block
 * reports being finished because it looks up which settings block each one was matched to. The
 * reports hold pointers into the recognition result and into static tables, so the result must
 * outlive them.
 */
#include "commands.h"
#include "importfiles.h"
#include "import/importrecognition.h"
#include "import/mappingtables.h"
#include "import/rowfilling.h"
#include "import/sepparser2.h"
#include "options.h"

#include "core/error.h"

#include <optional>

namespace tabulo::cli {

namespace {

int usage(const QString& text) { return cli::usage("inspect", text); }

// A settings block of the import: its mapping table.
struct SettingsBlock
{
    MappingTable table;
};

// Returns a reference to a static table built on first use, so the address of each element stays
// fixed for the whole run. The reports store these addresses and the difference search compares
// them, so returning a fresh vector would break both.
const std::vector<SettingsBlock>& settingsBlocks(const DocumentSpec& doc)
{
    const auto blocksOf = [](const DocumentSpec& d) {
        std::vector<SettingsBlock> out;
        for (const MappingTable t : blockTables(d))
            out.push_back({t});
        return out;
    };
    // The document is told apart by address, not by content: a copy of the second document type
    // would get the blocks of the first.
    if (&doc == &jpkKrPd()) {
        static const std::vector<SettingsBlock> pd = blocksOf(jpkKrPd());
        return pd;
    }
    static const std::vector<SettingsBlock> blocks = blocksOf(jpkKr1());
    return blocks;
}

// A value of the report: a text, a truth value or nothing (null).
struct Value
{
    enum class Kind { Null, Text, Bool } kind = Kind::Null;
    QString text;
    bool flag = false;

    // Pass a real QString here. A plain char pointer would choose the bool overload, since pointer
    // to bool is a built-in conversion and beats the one to QString.
    static Value of(const QString& t) { return {Kind::Text, t, false}; }
    static Value of(bool b) { return {Kind::Bool, {}, b}; }
    template <class T, class F>
    static Value of(const std::optional<T>& v, F f)
    {
        // The converter runs only when a value is present, and its return type selects the text or
        // bool overload. An empty optional becomes the Null kind.
        return v ? of(f(*v)) : Value{};
    }
};

struct Difference
{
    QString setting;
    Value file;
    Value recognised;
};

struct BlockReport
{
    // Points into the blocks of the recognition result, which must stay alive and unchanged while
    // the report is used.
    const RecognisedBlock* block = nullptr;
    // Null when no settings were given or when no single settings block fits; the mapping then
    // stays empty.
    const SettingsBlock* settings = nullptr;
    qsizetype sampleLine = -1; // 0-based; -1 when the block has no data line
    QStringList sample;
    bool columns = false; // the header read in the column layout: the sample is its lines
    // Filled from the same line as the sample, so a row's position can be matched to a sample
    // field number.
    std::vector<RowPreview> mapping;
};

QString separatorText(char c) { return QString(QChar::fromLatin1(c)); }

// What the settings say of each format item, in the report's words.
QString settingsCodePage(const Workspace& ws)
{
    const QString n = codePageName(ws.choice(Setting::Encoding));
    return n.isEmpty() ? QStringLiteral("wg znacznika BOM, bez niego windows-1250") : n;
}

// Lists only what can be compared: a format item that was not recognised yields no entry. The
// block reports must come from the same workspace, because they are matched by the address of
// their settings block.
std::vector<Difference> differences(const Workspace& ws, const ImportRecognition& r,
                                    const std::vector<BlockReport>& blocks)
{
    std::vector<Difference> out;
    // The report names each setting by its key in the settings file.
    if (r.codePage && *r.codePage != ws.choice(Setting::Encoding))
        out.push_back({controlName(Setting::Encoding), Value::of(settingsCodePage(ws)),
                       Value::of(codePageName(*r.codePage))});
    if (r.separator && QChar::fromLatin1(*r.separator) != SeparatorChar(ws))
        out.push_back({controlName(Setting::Separator), Value::of(QString(SeparatorChar(ws))),
                       Value::of(separatorText(*r.separator))});
    if (r.decimal && QChar::fromLatin1(*r.decimal) != DecimalChar(ws))
        out.push_back({controlName(Setting::DecimalSign), Value::of(QString(DecimalChar(ws))),
                       Value::of(separatorText(*r.decimal))});
    if (r.dateFormat && *r.dateFormat != DateFormatType(ws))
        out.push_back({controlName(Setting::DateFormat), Value::of(dateFormatText(DateFormatType(ws))),
                       Value::of(dateFormatText(*r.dateFormat))});
    // Only blocks read from the common file are checked, since only these are found by a start
    // marker.
    for (const SettingsBlock& s : settingsBlocks(ws.document())) {
        if (!ws.blockChecked(s.table, BlockSetting::CommonFile))
            continue;
        const QString start = ws.blockText(s.table, BlockSetting::Start);
        const auto found = std::find_if(blocks.begin(), blocks.end(), [&](const BlockReport& b) {
            return b.settings == &s;
        });
        // The start marker from the settings matched no block of the file. The entry shows the
        // marker against a Null value, and the header check is skipped because there is nothing to
        // compare it with.
        if (found == blocks.end()) {
            out.push_back({blockControl(s.table, BlockSetting::Start), Value::of(start), Value{}});
            continue;
        }
        const bool skip = ws.blockChecked(s.table, BlockSetting::FromSecondLine);
        // The column layout has no row of field names to skip, so the setting is not compared
        // there. An undecided header row is passed over too; a difference needs a definite yes or
        // no.
        if (!found->columns && found->block->headerRow && *found->block->headerRow != skip)
            out.push_back({blockControl(s.table, BlockSetting::FromSecondLine), Value::of(skip),
                           Value::of(*found->block->headerRow)});
    }
    return out;
}

// The settings block that reads a recognised block: the common-file block whose start marker it
// is, or for a file without markers the one block read from a file of its own.
const SettingsBlock* settingsBlockFor(const Workspace& ws, const RecognisedBlock& b)
{
    // A negative marker line means the block was found without a marker, so its marker text must
    // not be used for matching.
    if (b.markerLine >= 0) {
        for (const SettingsBlock& s : settingsBlocks(ws.document()))
            if (ws.blockChecked(s.table, BlockSetting::CommonFile) && ws.blockText(s.table, BlockSetting::Start) == b.marker)
                return &s;
        return nullptr;
    }
    const SettingsBlock* only = nullptr;
    for (const SettingsBlock& s : settingsBlocks(ws.document()))
        if (ws.blockChecked(s.table, BlockSetting::OwnFile)) {
            // A second block with a file of its own makes the choice ambiguous, so none is
            // returned rather than a guess.
            if (only)
                return nullptr;
            only = &s;
        }
    return only;
}

// Picks one sample line from the block, splits it and previews the mapping on it. With a workspace
// the settings decide how the line is read, even where recognition disagrees, so the preview shows
// what those settings would produce. Without one the recognised values are used.
BlockReport reportBlock(const Workspace* ws, const ImportRecognition& r, const RecognisedBlock& b)
{
    BlockReport out;
    out.block = &b;
    out.settings = ws ? settingsBlockFor(*ws, b) : nullptr;
    // The settings' code page when they name one, as the import reads the file.
    const int wsCodePage = ws ? ws->choice(Setting::Encoding) : -1;
    // Only choices 0 to 2 name a code page. Any other choice, or no workspace, falls back to the
    // recognised page, and to 0 when that is unknown too.
    const int codePage = wsCodePage >= 0 && wsCodePage <= 2 ? wsCodePage : r.codePage.value_or(0);
    const auto text = [&](std::size_t i) {
        const QByteArray& l = b.head[i];
        return decodeImportLine(l, codePage);
    };
    // With no recognised separator the null character stands in, so a line without that character
    // is not split at ordinary punctuation.
    QChar separator = r.separator ? QChar::fromLatin1(*r.separator) : QChar(u'\0');
    QChar decimal = r.decimal ? QChar::fromLatin1(*r.decimal) : QChar(u',');
    int dateFormat = r.dateFormat.value_or(0);
    // All three values are replaced together, so recognised and configured format are never mixed
    // in one parse.
    if (ws) {
        separator = SeparatorChar(*ws);
        decimal = DecimalChar(*ws);
        dateFormat = DateFormatType(*ws);
    }
    QString line;
    // This layout applies to one table only, and only if the block was matched to it in the
    // settings.
    if (out.settings && out.settings->table == MappingTable::NAG && ws->blockChecked(MappingTable::NAG, BlockSetting::Columns)) {
        // The header in the column layout: field k is the k-th line, up to the end marker.
        out.columns = true;
        const QString end = ws->blockText(MappingTable::NAG, BlockSetting::End);
        for (std::size_t i = 0; i < b.head.size(); ++i) {
            const QString l = text(i);
            if (l == end)
                break;
            // Each line becomes one field of a synthetic row, so the ordinary parser and mapping
            // can handle it. With a semicolon, the lines A and B become "A;B;".
            line += l + separator;
        }
        // The sample spans several lines here, so the number of the first one stands for all of
        // them.
        out.sampleLine = b.firstLine;
    } else {
        // Matched settings decide whether the first line is skipped; otherwise the recognised
        // header does, and an undecided header counts as data.
        const bool skip = out.settings ? ws->blockChecked(out.settings->table, BlockSetting::FromSecondLine)
                                       : b.headerRow.value_or(false);
        for (std::size_t i = skip ? 1 : 0; i < b.head.size(); ++i) {
            if (!b.head[i].trimmed().isEmpty()) {
                line = text(i);
                out.sampleLine = b.firstLine + static_cast<qsizetype>(i);
                break;
            }
        }
    }
    // No usable line was found in the head of the block, so sample and mapping stay empty and the
    // printers rely on the negative line number.
    if (out.sampleLine < 0)
        return out;
    const tcsvParser parser(line, separator, decimal, dateFormat, true);
    // Parser fields are numbered from 1, so sample index 0 holds field 1.
    for (int f = 1; f <= parser.FieldCount(); ++f)
        out.sample << parser.AsString(f);
    if (out.settings)
        out.mapping = previewMappingRows(*ws, out.settings->table, line);
    return out;
}

// A recognition certainty (0 to 1) with two decimals.
QString certainty(double v) { return QString::number(v, 'f', 2); }

// ---- JSON, written by hand so that the keys keep their order ----

QString jsonString(const QString& s)
{
    // Works on UTF-16 units: quotes, backslashes and control characters are escaped, and
    // everything else, surrogate pairs included, is copied as it is.
    QString out = QStringLiteral("\"");
    for (const QChar c : s) {
        switch (c.unicode()) {
        case '"':
            out += QStringLiteral("\\\"");
            break;
        case '\\':
            out += QStringLiteral("\\\\");
            break;
        case '\n':
            out += QStringLiteral("\\n");
            break;
        case '\r':
            out += QStringLiteral("\\r");
            break;
        case '\t':
            out += QStringLiteral("\\t");
            break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out + u'"';
}

QString json(const Value& v)
{
    switch (v.kind) {
    case Value::Kind::Text:
        return jsonString(v.text);
    case Value::Kind::Bool:
        return v.flag ? QStringLiteral("true") : QStringLiteral("false");
    case Value::Kind::Null:
        break;
    }
    return QStringLiteral("null");
}

// The flag keeps an empty text apart from a missing one: the first gives "", the second null.
QString jsonText(const QString& s, bool present) { return present ? jsonString(s) : QStringLiteral("null"); }

// Without settings the keys "differences" and "mapping" are left out altogether, while an empty
// array means that settings were given and nothing was found.
void printJson(const ImportRecognition& r, const std::optional<std::vector<Difference>>& diffs,
               const std::vector<BlockReport>& blocks)
{
    QTextStream& o = out();
    const auto item = [&](FormatItem i) { return certainty(r.certaintyOf(i)); };
    o << "{\n";
    o << "  \"encoding\": " << json(Value::of(r.codePage, codePageName)) << ",\n";
    o << "  \"separator\": " << json(Value::of(r.separator, separatorText)) << ",\n";
    o << "  \"quote\": " << json(Value::of(r.quote, separatorText)) << ",\n";
    o << "  \"decimal\": " << json(Value::of(r.decimal, separatorText)) << ",\n";
    o << "  \"dateFormat\": " << json(Value::of(r.dateFormat, dateFormatText)) << ",\n";
    o << "  \"certainty\": {\"encoding\": " << item(FormatItem::Encoding)
      << ", \"separator\": " << item(FormatItem::Separator) << ", \"quote\": " << item(FormatItem::Quote)
      << ", \"decimal\": " << item(FormatItem::Decimal) << ", \"dateFormat\": " << item(FormatItem::DateFormat)
      << "},\n";
    if (diffs) {
        o << "  \"differences\": [";
        // The comma goes before every element but the first, so no trailing comma can appear,
        // which JSON would not allow.
        for (std::size_t i = 0; i < diffs->size(); ++i) {
            const Difference& d = (*diffs)[i];
            o << (i ? "," : "") << "\n    {\"setting\": " << jsonString(d.setting) << ", \"file\": " << json(d.file)
              << ", \"recognised\": " << json(d.recognised) << "}";
        }
        o << (diffs->empty() ? "" : "\n  ") << "],\n";
    }
    o << "  \"blocks\": [";
    for (std::size_t k = 0; k < blocks.size(); ++k) {
        const BlockReport& b = blocks[k];
        const RecognisedBlock& rb = *b.block;
        o << (k ? "," : "") << "\n    {\n";
        o << "      \"marker\": " << jsonText(rb.marker, rb.markerLine >= 0) << ",\n";
        // Line numbers are 0-based inside and 1-based in the output. The marker's own line is
        // given where there is one, otherwise the first line of the block.
        o << "      \"line\": " << (rb.markerLine >= 0 ? rb.markerLine + 1 : rb.firstLine + 1) << ",\n";
        o << "      \"fields\": " << rb.fields << ",\n";
        o << "      \"headerRow\": " << (rb.headerRow.value_or(false) ? "true" : "false") << ",\n";
        o << "      \"sample\": [";
        for (qsizetype i = 0; i < b.sample.size(); ++i)
            o << (i ? ", " : "") << jsonString(b.sample[i]);
        o << "]";
        if (diffs) {
            o << ",\n      \"mapping\": [";
            for (std::size_t i = 0; i < b.mapping.size(); ++i) {
                const RowPreview& p = b.mapping[i];
                o << (i ? "," : "") << "\n        {\"field\": " << jsonString(p.field) << ", \"position\": " << p.position
                  << ", \"value\": " << jsonText(p.value, p.hasValue) << ", \"error\": "
                  << jsonText(p.error, !p.error.isEmpty()) << "}";
            }
            o << (b.mapping.empty() ? "" : "\n      ") << "]";
        }
        o << "\n    }";
    }
    o << (blocks.empty() ? "" : "\n  ") << "]\n}\n";
}

// ---- text ----

QString shown(const Value& v)
{
    // A tab would be invisible and a quote unreadable between quotes, so both get a form of their
    // own.
    switch (v.kind) {
    case Value::Kind::Text:
        if (v.text == u"\t")
            return QStringLiteral("TAB");
        return v.text == u"\"" ? QStringLiteral("'\"'") : u'"' + v.text + u'"';
    case Value::Kind::Bool:
        return v.flag ? QStringLiteral("tak") : QStringLiteral("nie");
    case Value::Kind::Null:
        break;
    }
    return QStringLiteral("(nie rozpoznano)");
}

QString rowText(const RowPreview& p)
{
    // Both texts go into one arg call, so a percent sequence inside the field name is not taken
    // for a placeholder.
    QString t = QStringLiteral("        %1 = %2").arg(p.field, p.hasValue ? u'"' + p.value + u'"' : QStringLiteral("(puste)"));
    // An exclamation mark tells a refused row from a mere remark. Line breaks in the message
    // become spaces to keep each row on one line.
    if (!p.error.isEmpty())
        t += (p.refused ? QStringLiteral("  ! ") : QStringLiteral("  uwaga: "))
             + QString(p.error).replace(u'\r', u' ').replace(u'\n', u' ');
    return t;
}

void printText(const QString& file, const ImportRecognition& r, const std::optional<std::vector<Difference>>& diffs,
               const std::vector<BlockReport>& blocks)
{
    QTextStream& o = out();
    o << "Plik: " << file << " (wierszy: " << r.lineCount << ")\n";
    o << "Rozpoznany format:\n";
    // Padding aligns the columns but does not cut longer texts; those push the certainty to the
    // right.
    const auto line = [&](FormatItem i, const Value& v) {
        o << "  " << (formatItemName(i) + u':').leftJustified(22) << shown(v).leftJustified(16) << "pewność "
          << certainty(r.certaintyOf(i)) << "\n";
    };
    line(FormatItem::Encoding, Value::of(r.codePage, codePageName));
    line(FormatItem::Separator, Value::of(r.separator, separatorText));
    line(FormatItem::Quote, Value::of(r.quote, separatorText));
    line(FormatItem::Decimal, Value::of(r.decimal, separatorText));
    line(FormatItem::DateFormat, Value::of(r.dateFormat, dateFormatText));
    const QStringList missing = r.unrecognised();
    for (const QString& m : missing)
        o << "  nie rozpoznano - " << m << "\n";
    if (diffs) {
        o << "\nRóżnice względem ustawień:" << (diffs->empty() ? " brak\n" : "\n");
        for (const Difference& d : *diffs)
            o << "  " << d.setting << ": w ustawieniach " << shown(d.file) << ", w pliku " << shown(d.recognised)
              << "\n";
    }
    for (const BlockReport& b : blocks) {
        const RecognisedBlock& rb = *b.block;
        o << "\n";
        if (rb.markerLine >= 0)
            o << "Blok \"" << rb.marker << "\" (wiersz " << rb.markerLine + 1 << ")";
        else
            o << "Blok bez znacznika (od wiersza " << rb.firstLine + 1 << ")";
        // The header has three states here: names, data or undecided. The certainty follows only
        // for the first two.
        o << ": wierszy " << rb.lineCount << ", pól " << rb.fields << ", pierwszy wiersz "
          << (rb.headerRow ? (*rb.headerRow ? "to nazwy pól" : "to dane") : "nie wiadomo czy to nazwy pól");
        if (rb.headerRow)
            o << " (pewność " << certainty(rb.headerCertainty) << ")";
        o << "\n";
        if (b.settings)
            o << "  Tabela połączenia: " << mappingTableKey(b.settings->table) << "\n";
        if (b.sampleLine < 0) {
            o << "  (brak wiersza danych)\n";
            continue;
        }
        o << "  " << (b.columns ? QStringLiteral("Pola z kolejnych wierszy od wiersza %1:")
                                : QStringLiteral("Pierwszy wiersz danych (wiersz %1):"))
                         .arg(b.sampleLine + 1)
          << "\n";
        // Marks the mapping rows already printed under a sample field, so the rest can be listed
        // afterwards and no row is lost or repeated.
        std::vector<bool> listed(b.mapping.size(), false);
        for (qsizetype f = 0; f < b.sample.size(); ++f) {
            o << "    #" << f + 1 << ": \"" << b.sample[f] << "\"\n";
            // Several rows may read the same field, so the search does not stop at the first
            // match.
            for (std::size_t i = 0; i < b.mapping.size(); ++i)
                if (b.mapping[i].position == f + 1) {
                    o << rowText(b.mapping[i]) << "\n";
                    listed[i] = true;
                }
        }
        bool first = true;
        // What remains has a position outside the sample. With three fields, a row at position 2
        // appears under #2, while one at position 7 or 0 ends up here.
        for (std::size_t i = 0; i < b.mapping.size(); ++i) {
            if (listed[i])
                continue;
            if (first)
                o << "    bez pola z wiersza:\n";
            first = false;
            o << rowText(b.mapping[i]) << "\n";
        }
    }
}

} // namespace

// inspect: what the import file looks like (code page, separator, decimal sign, date format,
// blocks), what the settings would make of its first data lines and where they differ.
int runInspect(const QStringList& args)
{
    QString file, settingsPath, format = QStringLiteral("text");
    Options options;
    options.value({"--settings"}, &settingsPath);
    options.value({"--format"}, &format);
    options.positional(&file);
    if (const auto bad = options.parse(args))
        return usage(QStringLiteral("Nieznany lub niepełny argument: %1").arg(*bad));
    if (file.isEmpty())
        return usage(QStringLiteral("Nie podano pliku do sprawdzenia"));
    if (format != u"text" && format != u"json")
        return usage(QStringLiteral("Nieznany format wyniku: %1").arg(format));

    // Without settings the workspace is still built, on the default document, but it is not passed
    // on to the reports.
    const bool withSettings = !settingsPath.isEmpty();
    Workspace ws(withSettings ? settingsFileDocument(settingsPath) : jpkKr1());
    SettingsFile settings;
    if (withSettings)
        if (const int rc = openSettings(ws, settings, settingsPath); rc != Ok)
            return rc;

    ImportRecognition r;
    // Recognition finishes before anything is printed, so a failure leaves standard output without
    // a partial report.
    try {
        r = recogniseImportFile(file);
    } catch (const TabuloError& e) {
        err() << e.message() << "\n";
        err().flush();
        return Failed;
    }
    // From here on the recognition result must not change, as each report keeps the address of its
    // block.
    std::vector<BlockReport> blocks;
    for (const RecognisedBlock& b : r.blocks)
        blocks.push_back(reportBlock(withSettings ? &ws : nullptr, r, b));
    // An unset optional means no comparison was made; an empty list means the settings agree. Both
    // printers depend on this distinction.
    std::optional<std::vector<Difference>> diffs;
    if (withSettings)
        diffs = differences(ws, r, blocks);
    if (format == u"json")
        printJson(r, diffs, blocks);
    else
        printText(file, r, diffs, blocks);
    out().flush();
    // Differences and mapping errors are findings of the report, not failures, so they do not
    // affect the exit code.
    return Ok;
}

} // namespace tabulo::cli
