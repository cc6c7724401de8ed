/*
 * Builds import files in memory, runs the recognition over them and checks the code page,
 * separator, decimal sign, date format and blocks it reports. Each input starts as Unicode text,
 * is turned into bytes by encode and goes through recognise, so the expected code page is the
 * number the text was encoded with. Small hand-written files cover single rules, byte order marks
 * and block markers. The example books are then rewritten by convertBooks into each tested
 * combination of formats, while their block layout must come out the same each time.
 */
#include "fixture.h"

#include "core/codepage.h"
#include "import/importrecognition.h"
#include "import/rowfilling.h"

#include <QBuffer>
#include <QFile>
#include <QRegularExpression>

namespace tabulo {
namespace {

// The recognition reads from a device, so the bytes are wrapped in a buffer that must be open for
// reading before the call.
ImportRecognition recognise(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return recogniseImport(buffer, QStringLiteral("test"));
}

// The numbers are those ImportRecognition::codePage reports: 1 is UTF-8, 2 is IBM 852, and 0, like
// other values, falls to Windows-1250. Changing one here without the expectations breaks the
// comparison.
QByteArray encode(const QString& text, int codePage)
{
    switch (codePage) {
    case 1:
        return text.toUtf8();
    case 2:
        return encodeText(text, TextEncoding::Ibm852);
    default:
        return cp1250::encode(text);
    }
}

// ---- a table of small files ----

struct SmallFile
{
    const char* what;
    const char16_t* text;
    // Selects the encoding of the input; the result is compared with expectCodePage, which is
    // empty where the bytes are plain ASCII and fit several code pages.
    int codePage;
    std::optional<int> expectCodePage;
    // An empty optional here and below means that the item must stay unrecognised, not that it
    // goes unchecked.
    std::optional<char> separator;
    std::optional<char> decimal;
    // 0 is day-month-year, 1 year-month-day, 2 and 3 the same orders without signs between the
    // parts. The sign itself does not count: 31/12/2016 is still 0 and 2016.12.31 is 1.
    std::optional<int> dateFormat;
    std::optional<bool> headerRow; // of the first block
};

TEST(ImportRecognition, SmallFiles)
{
    const SmallFile cases[] = {
        {"semicolon, comma, DD-MM-RRRR, names", u"Konto;Nazwa;Kwota;Data\n100;Kasa złotówkowa;1 234,50;31-12-2016\n"
                                                u"130;Rachunek bieżący;-12,00;01-02-2016\n201;Odbiorcy łączni;0,99;15-03-2016\n",
         0, 0, ';', ',', 0, true},
        {"tab, point, RRRR-MM-DD, no names", u"100\tKasa złotówkowa\t1234.50\t2016-12-31\n"
                                             u"130\tRachunek bieżący\t-12.00\t2016-02-01\n201\tŻółć\t0.99\t2016-03-15\n",
         1, 1, '\t', '.', 1, false},
        {"comma, quoted amounts, DDMMRRRR", u"Lp,Opis,Kwota,Data\n1,Sprzedaż,\"1 234,50\",31122016\n"
                                            u"2,Zakup łóżek,\"12,00\",01022016\n3,Usługa,\"7,25\",15032016\n",
         2, 2, ',', ',', 2, true},
        {"pipe, point grouping by comma, RRRRMMDD", u"1|Wpłata|1,234.56|20161231\n2|Wypłata|12.00|20160201\n"
                                                    u"3|Opłata ść|7.25|20160315\n",
         0, 0, '|', '.', 3, false},
        {"grouping by the point under the comma", u"a;Żak;1.234.567,89;2016.12.31\nb;Łoś;2.000,00;2016.01.02\nc;x;3,10;2016.03.15\n",
         2, 2, ';', ',', 1, false},
        {"non-breaking space groups, dates with slashes", u"x;Ącki;1\u00A0234,50;31/12/2016\ny;Ęcki;2\u00A0000,00;01/01/2016\n",
         1, 1, ';', ',', 0, false},
        {"ASCII only: the code page cannot be told", u"a;b;c\n1;2;3\n4;5;6\n", 0, std::nullopt, ';', std::nullopt,
         std::nullopt, true},
        {"no separator at all", u"jeden\ndwa\ntrzy\n", 0, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
         std::nullopt},
    };
    for (const SmallFile& c : cases) {
        SCOPED_TRACE(c.what);
        const ImportRecognition r = recognise(encode(QString::fromUtf16(c.text), c.codePage));
        EXPECT_EQ(r.codePage, c.expectCodePage);
        EXPECT_EQ(r.separator, c.separator);
        EXPECT_EQ(r.decimal, c.decimal);
        EXPECT_EQ(r.dateFormat, c.dateFormat);
        // A file without a separator must still yield a block, and front() below needs one.
        ASSERT_FALSE(r.blocks.empty());
        EXPECT_EQ(r.blocks.front().headerRow, c.headerRow);
        for (const FormatItem item : kFormatItems) {
            // A recognised item has a certainty, one not recognised a reason instead.
            EXPECT_EQ(r.recognised(item), r.certaintyOf(item) > 0) << formatItemName(item).toStdString();
            // The reasons are indexed by the numeric value of the FormatItem.
            EXPECT_EQ(r.recognised(item), r.why[static_cast<size_t>(item)].isEmpty());
        }
    }
}

TEST(ImportRecognition, ByteOrderMarksAndTheCutAtOneMiB)
{
    const QString text = QStringLiteral("a;b\n1;2\n");
    const ImportRecognition bom = recognise(QByteArray("\xEF\xBB\xBF") + text.toUtf8());
    // The text is pure ASCII, which alone would leave the code page open; the three-byte mark
    // settles it with full certainty.
    EXPECT_EQ(bom.codePage, 1);
    EXPECT_EQ(bom.bomLength, 3);
    EXPECT_EQ(bom.certaintyOf(FormatItem::Encoding), 1.0);

    const ImportRecognition utf16 = recognise(QByteArray("\xFF\xFE") + encodeText(text, TextEncoding::Utf16LE));
    EXPECT_FALSE(utf16.codePage) << "UTF-16 is no item of the settings";
    EXPECT_TRUE(utf16.unrecognised().join(u'\n').contains(QStringLiteral("UTF-16")));
    // The separator is still found, so the UTF-16 text was decoded even though no code page is
    // reported for it.
    EXPECT_EQ(utf16.separator, ';');

    // A multi-byte letter cut by the sample's end does not make a UTF-8 file Windows-1250.
    QByteArray big = "x;y\n";
    while (big.size() < kRecognitionSample - 1)
        big += "1;2\n";
    // Leaves room for exactly one byte of the sample. The letter ż is C5 BC in UTF-8, so C5 is the
    // last byte inside and BC falls outside.
    big.truncate(kRecognitionSample - 1);
    big += QStringLiteral("ż;ł\n").toUtf8();
    EXPECT_EQ(recognise(big).codePage, 1);
}

TEST(ImportRecognition, BlockMarkers)
{
    // "[...]" markers with end markers between them; the first line is the file's mark.
    const ImportRecognition bracketed = recognise(cp1250::encode(QStringLiteral(
        "*EKSPORT*\n[A]\nKonto;Nazwa;Kwota\n100;Kasa;1,00\n130;Bank;2,00\n[A_koniec]\n[B]\n1;x;01-01-2016;5,00\n"
        "2;y;02-01-2016;6,00\n\n[B_koniec]\n")));
    ASSERT_EQ(bracketed.blocks.size(), 2u);
    EXPECT_EQ(bracketed.blocks[0].marker, QStringLiteral("[A]"));
    // Lines count from 0: *EKSPORT* is 0, [A] is 1, [B] is 6 and its first data row is 7.
    EXPECT_EQ(bracketed.blocks[0].markerLine, 1);
    EXPECT_EQ(bracketed.blocks[0].fields, 3);
    EXPECT_EQ(bracketed.blocks[0].headerRow, true);
    EXPECT_EQ(bracketed.blocks[1].marker, QStringLiteral("[B]"));
    EXPECT_EQ(bracketed.blocks[1].firstLine, 7);
    EXPECT_EQ(bracketed.blocks[1].fields, 4);
    EXPECT_EQ(bracketed.blocks[1].headerRow, false);
    // The empty line before [B_koniec] counts, but the final line break does not open a twelfth
    // line.
    EXPECT_EQ(bracketed.lineCount, 11);

    // Without brackets, a short line between blocks of different shapes marks the block below;
    // an odd line inside a block does not.
    const ImportRecognition plain = recognise(cp1250::encode(QStringLiteral(
        "KONTA\n100;Kasa;1,00\n130;Bank;2,00\n131;\"Bank; walutowy\n201;Odbiorcy;3,00\nZAPISY\n1;x;01-01-2016;5,00\n"
        "2;y;02-01-2016;6,00\n")));
    ASSERT_EQ(plain.blocks.size(), 2u);
    EXPECT_EQ(plain.blocks[0].marker, QStringLiteral("KONTA"));
    EXPECT_EQ(plain.blocks[0].fields, 3);
    EXPECT_EQ(plain.blocks[0].lineCount, 4);
    EXPECT_EQ(plain.blocks[1].marker, QStringLiteral("ZAPISY"));
    EXPECT_EQ(plain.blocks[1].markerLine, 5);
    EXPECT_EQ(plain.blocks[1].fields, 4);

    // A file without markers is one block from the top.
    const ImportRecognition none = recognise("1;2;3\n4;5;6\n");
    ASSERT_EQ(none.blocks.size(), 1u);
    EXPECT_EQ(none.blocks[0].markerLine, -1);
    EXPECT_EQ(none.blocks[0].firstLine, 0);
    EXPECT_EQ(none.blocks[0].head.size(), 2u);
}

// ---- the example books, converted ----

QStringList splitFields(const QString& line)
{
    // Splits at semicolons outside quotes and leaves the quotes in the fields, because
    // convertBooks needs to know which fields had them.
    QStringList out;
    QString current;
    bool quoted = false;
    for (const QChar c : line) {
        // A doubled quote inside a field flips the state twice, so a semicolon after it is still
        // taken as quoted.
        if (c == u'"')
            quoted = !quoted;
        if (c == u';' && !quoted) {
            out << current;
            current.clear();
        } else {
            current += c;
        }
    }
    // The last field has no semicolon after it, so it is added here; an empty line gives one empty
    // field.
    out << current;
    return out;
}

// Undoes the quoting of one field: "Bank ""A""" in quotes becomes Bank "A". A lone quote sign is
// too short to be a pair and stays.
QString unquote(const QString& f)
{
    if (f.size() >= 2 && f.startsWith(u'"') && f.endsWith(u'"'))
        return f.mid(1, f.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
    return f;
}

// The example's text with another separator, decimal sign and date format, quoted where needed.
QString convertBooks(const QString& books, QChar separator, QChar decimal, int dateFormat)
{
    static const QRegularExpression date(QStringLiteral("^(\\d\\d)-(\\d\\d)-(\\d{4})$"));
    // Matches whole fields with digits grouped by spaces, such as -1 234,50. An ungrouped 1234,50
    // does not match and would keep its comma.
    static const QRegularExpression amount(QStringLiteral("^-?\\d{1,3}( \\d{3})*,\\d\\d$"));
    QStringList lines = books.split(QStringLiteral("\r\n"));
    for (QString& line : lines) {
        // Marker lines stay untouched, since the expected block markers are the same for all
        // formats.
        if (line.startsWith(u'[') || line.startsWith(u'*'))
            continue;
        QStringList fields = splitFields(line);
        for (QString& f : fields) {
            QString v = unquote(f);
            if (const auto m = date.match(v); m.hasMatch()) {
                const QString d = m.captured(1), mo = m.captured(2), y = m.captured(3);
                // The field 31-12-2016 becomes 2016-12-31 for format 1, 31122016 for 2 and
                // 20161231 for 3.
                v = dateFormat == 0   ? d + u'-' + mo + u'-' + y
                    : dateFormat == 1 ? y + u'-' + mo + u'-' + d
                    : dateFormat == 2 ? d + mo + y
                                      : y + mo + d;
            } else if (decimal == u'.' && amount.match(v).hasMatch()) {
                // Drops the group spaces as well, so 1 234,50 becomes 1234.50.
                v.remove(u' ').replace(u',', u'.');
            }
            // Decided on the converted value: with a comma as separator 12,00 needs quotes, but
            // 12.00 does not. Fields quoted in the source stay quoted.
            const bool quote = v.contains(separator) || v.contains(u'"') || f.startsWith(u'"');
            f = quote ? u'"' + QString(v).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"' : v;
        }
        line = fields.join(separator);
    }
    return lines.join(QStringLiteral("\r\n"));
}

TEST(ImportRecognition, ExampleBooksInEveryFormat)
{
    QFile file(QStringLiteral(TABULO_SOURCE_DIR "/examples/ksiegi_2016.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString books = cp1250::decode(file.readAll().toStdString());
    // 3 code pages, 4 separators, 2 decimal signs and 4 date formats make 96 files; the trace
    // names the one that failed.
    for (int codePage = 0; codePage < 3; ++codePage)
        for (const QChar separator : {u';', u'\t', u',', u'|'})
            for (const QChar decimal : {u',', u'.'})
                for (int dateFormat = 0; dateFormat < 4; ++dateFormat) {
                    SCOPED_TRACE(QStringLiteral("%1 [%2] %3 %4")
                                     .arg(codePageName(codePage), separator, decimal, dateFormatText(dateFormat))
                                     .toStdString());
                    const ImportRecognition r =
                        recognise(encode(convertBooks(books, separator, decimal, dateFormat), codePage));
                    EXPECT_EQ(r.codePage, codePage);
                    EXPECT_EQ(r.separator, static_cast<char>(separator.unicode()));
                    EXPECT_EQ(r.decimal, static_cast<char>(decimal.unicode()));
                    EXPECT_EQ(r.dateFormat, dateFormat);
                    EXPECT_EQ(r.quote, '"');
                    // The loop below indexes four blocks, so a wrong count ends the test here.
                    ASSERT_EQ(r.blocks.size(), 4u);
                    const struct
                    {
                        const char* marker;
                        // Zero-based, and valid for all conversions because convertBooks rewrites
                        // fields but neither adds nor removes lines.
                        int line;
                        int fields;
                        bool headerRow;
                    } expected[] = {{"[Naglowek_Start]", 1, 1, false},
                                    {"[ZOiS_Start]", 20, 15, true},
                                    {"[Dziennik_Start]", 56, 11, false},
                                    {"[Konta_Start]", 108, 12, false}};
                    for (std::size_t k = 0; k < 4; ++k) {
                        EXPECT_EQ(r.blocks[k].marker, QString::fromLatin1(expected[k].marker));
                        EXPECT_EQ(r.blocks[k].markerLine, expected[k].line);
                        EXPECT_EQ(r.blocks[k].fields, expected[k].fields);
                        EXPECT_EQ(r.blocks[k].headerRow, expected[k].headerRow);
                    }
                }
}

} // namespace
} // namespace tabulo
