/*
 * Checks the marker file, a separated text file that gives each account its markers, in both
 * directions. The reading tests feed raw bytes to the parser and compare either the resulting
 * table or the exact error message. The writing tests share one table of awkward values: it is
 * turned into bytes and parsed back in two encodings, turned into JSON, and saved to disk. A table
 * holds its accounts in file order and also finds them by account, so the tests walk the order and
 * look up each entry.
 */
#include "core/codepage.h"
#include "core/markerfile.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <vector>

using namespace tabulo;

namespace {

// One row as the parser should return it, in UTF-8 literals. A column the header lacks is expected
// as an empty text, and a file without a "stan" column yields confirmed rows.
struct Expected
{
    const char* account;
    const char* s12_1;
    const char* s12_2;
    const char* s12_3;
    const char* s3;
    bool confirmed;
};

struct GoodCase
{
    const char* what;
    QByteArray bytes;
    std::vector<Expected> accounts; // in the file's order
};

// Copies up to the first zero byte, so it suits text literals only.
QByteArray u8(const char* s) { return QByteArray(s); }

// Windows-1250 bytes of "Środki trwałe", as a spreadsheet saves them.
const QByteArray kCp1250Name = QByteArray("\x8Crodki trwa\xB3" "e");

} // namespace

TEST(MarkerFile, ReadsTheColumnsTheHeaderNames)
{
    // Some rules show only in the data. A row of nothing but separators, ";;", is skipped like a
    // blank line. With the header "konto,S_12_1,x;y" the comma is the separator, so "1;2" is one
    // account. The byte 0x8C that begins the Windows-1250 name cannot begin a UTF-8 character,
    // which is what makes the parser turn to the other encoding.
    const std::vector<GoodCase> cases = {
        {"semicolons, unknown columns ignored, names in any letter case",
         u8("Nazwa;KONTO;s_12_1;Uwagi;S_3\n010;Środki trwałe;BAAII1c_W;x;010\n"
            "070;Umorzenie;BAAII1c_U;;010\n"),
         {{"Środki trwałe", "BAAII1c_W", "", "", "010", true}, {"Umorzenie", "BAAII1c_U", "", "", "010", true}}},
        {"commas, quoted separators, doubled quotes, a line break inside quotes, CRLF",
         u8("konto,S_12_1,S_12_2,S_12_3,stan\r\n\"130, PKO\",BABIII1c1_SPKR,,PD1,zatwierdzony\r\n"
            "\"99 \"\"x\"\"\nnowa\",INNE,INNE,PD1_PB,propozycja\r\n"),
         {{"130, PKO", "BABIII1c1_SPKR", "", "PD1", "", true}, {"99 \"x\"\nnowa", "INNE", "INNE", "PD1_PB", "", false}}},
        {"the separator is the header's first: a comma before a semicolon",
         u8("konto,S_12_1,x;y\n1;2,A;B,z\n"),
         {{"1;2", "A;B", "", "", "", true}}},
        {"blank lines and blanks around values are no part of it; a state in capitals",
         u8("konto;S_12_1;stan\n\n  201 ; BABII3a_D12 ;PROPOZYCJA\n;;\n"),
         {{"201", "BABII3a_D12", "", "", "", false}}},
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + u8("konto;S_12_1\nŚrodki trwałe;A\n"),
         {{"Środki trwałe", "A", "", "", "", true}}},
        {"Windows-1250 when the bytes are no UTF-8", "konto;S_12_1\n" + kCp1250Name + ";A\n",
         {{"Środki trwałe", "A", "", "", "", true}}},
    };
    for (const GoodCase& c : cases) {
        SCOPED_TRACE(c.what);
        QString error;
        const std::optional<MarkerTable> t = parseMarkerFile(c.bytes, &error);
        // Fatal, because the optional is dereferenced on the next line; the parser's own message
        // explains the failure.
        ASSERT_TRUE(t) << error.toStdString();
        ASSERT_EQ(t->order.size(), static_cast<qsizetype>(c.accounts.size()));
        for (size_t i = 0; i < c.accounts.size(); ++i) {
            const Expected& e = c.accounts[i];
            const QString account = QString::fromUtf8(e.account);
            // The order list and the lookup are checked separately, as an account could be listed
            // without being found, or found in the wrong place.
            EXPECT_EQ(t->order.at(static_cast<qsizetype>(i)), account);
            const AccountMarkers* m = t->find(account);
            ASSERT_NE(m, nullptr) << e.account;
            EXPECT_EQ(m->s12_1, QString::fromUtf8(e.s12_1));
            EXPECT_EQ(m->s12_2, QString::fromUtf8(e.s12_2));
            EXPECT_EQ(m->s12_3, QString::fromUtf8(e.s12_3));
            EXPECT_EQ(m->s3, QString::fromUtf8(e.s3));
            EXPECT_EQ(m->confirmed, e.confirmed);
        }
    }
}

TEST(MarkerFile, RefusesWhatCannotBeUsedAndSaysWhere)
{
    // Rows are counted from 1 with the header as row 1, so the repeated 010 is reported at 2 and
    // 4. Accounts are compared after quotes and blanks are removed, which makes "010" and " 010 "
    // the same. A row with a marker but no account is an error, unlike a wholly empty one. An
    // unclosed quote is reported where it opens, here row 2, not where the file ends.
    const struct
    {
        QByteArray bytes;
        const char* error;
    } cases[] = {
        {u8("konto;S_12_1\n010;A\n020;B\n010;C\n"), "konto \"010\" występuje dwa razy (wiersze 2 i 4)"},
        {u8("konto;S_12_1\n\"010\";A\n 010 ;B\n"), "konto \"010\" występuje dwa razy (wiersze 2 i 3)"},
        {u8("konto;znacznik\n010;A\n"), "brak kolumny \"S_12_1\" w wierszu nagłówka"},
        {u8("S_12_1\nA\n"), "brak kolumny \"konto\" w wierszu nagłówka"},
        {u8("konto;S_12_1;stan\n010;A;gotowe\n"),
         "niepoprawny stan \"gotowe\" w wierszu 2 (dozwolone: zatwierdzony, propozycja)"},
        {u8("konto;S_12_1\n010;A\n;B\n"), "brak konta w wierszu 3"},
        {u8("konto;S_12_1\n010;\"A\n020;B\n"), "cudzysłów otwarty w wierszu 2 nie jest zamknięty"},
        {QByteArray(), "plik jest pusty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.toStdString());
        QString error;
        EXPECT_FALSE(parseMarkerFile(c.bytes, &error));
        EXPECT_EQ(error, QString::fromUtf8(c.error));
    }
}

TEST(MarkerFile, AFileThatCannotBeReadIsNamed)
{
    QTemporaryDir dir;
    // Nothing creates this file in the new directory, so opening it must fail. Only the start of
    // the message, up to the path, is compared.
    const QString path = dir.filePath(QStringLiteral("brak.csv"));
    QString error;
    EXPECT_FALSE(readMarkerFile(path, &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Nie można odczytać pliku znaczników \"") + path)) << error.toStdString();
}

namespace {

// Rows as the program writes them, with the values a spreadsheet makes awkward: separators,
// quotes, line breaks, blanks at the ends, Polish letters.
MarkerTable awkwardTable(bool windows1250Only)
{
    // With windows1250Only set, the texts hold only characters that Windows-1250 has, so encoding
    // loses nothing and the tables can be compared exactly. Otherwise the Cyrillic letters and the
    // arrow stay in, to prove that UTF-8 carries them.
    const struct
    {
        const char* account;
        const char* name;
        const char* s12_1;
        const char* s12_2;
        const char* s12_3;
        const char* s3;
        bool confirmed;
        const char* reason;
    } rows[] = {
        {"010", "Środki trwałe; maszyny", "BAAII1c_W", "", "", "010", true, "zatwierdzone"},
        {"201-1-003", "Odbiorca \"Dąb\"", "BABII3a_D12", "", "", "201-1", false, "konto nadrzędne 201-1 → jak 201"},
        {"403-1", " Reprezentacja\nNKUP", "RPBVII", "INNE", "PD4", "", false, "nazwa konta: 'NKUP' → PD4"},
        {"990", windows1250Only ? "Obce środki" : "Leasing – Ørsted ЖЖ", "INNE", "", "PD3_PB", "", true, ""},
    };
    MarkerTable t;
    for (const auto& r : rows) {
        AccountMarkers m;
        m.name = QString::fromUtf8(r.name);
        m.s12_1 = QString::fromUtf8(r.s12_1);
        m.s12_2 = QString::fromUtf8(r.s12_2);
        m.s12_3 = QString::fromUtf8(r.s12_3);
        m.s3 = QString::fromUtf8(r.s3);
        m.confirmed = r.confirmed;
        m.reason = QString::fromUtf8(r.reason);
        // The arrow has no Windows-1250 byte; left in, it could not come back from that encoding.
        if (windows1250Only)
            m.reason.replace(u'→', u'-');
        t.put(QString::fromUtf8(r.account), m);
    }
    return t;
}

void expectSameTable(const MarkerTable& read, const MarkerTable& written)
{
    // Equal order lists come first and are fatal: they rule out missing, extra and rearranged
    // accounts, so the loop needs to compare only the contents.
    ASSERT_EQ(read.order, written.order);
    for (const QString& account : written.order) {
        SCOPED_TRACE(account.toStdString());
        const AccountMarkers& w = *written.find(account);
        const AccountMarkers* r = read.find(account);
        ASSERT_NE(r, nullptr);
        // The reader trims the blanks around a value, as a spreadsheet's padding is no part of it.
        EXPECT_EQ(r->name, w.name.trimmed());
        EXPECT_EQ(r->s12_1, w.s12_1);
        EXPECT_EQ(r->s12_2, w.s12_2);
        EXPECT_EQ(r->s12_3, w.s12_3);
        EXPECT_EQ(r->s3, w.s3);
        EXPECT_EQ(r->confirmed, w.confirmed);
        EXPECT_EQ(r->reason, w.reason);
    }
}

} // namespace

// What the program writes, a spreadsheet saves again: as UTF-8 with the byte-order mark, or as
// Windows-1250 without it. Either way the same table comes back.
TEST(MarkerFile, TheWrittenFileReadsBackInEitherEncoding)
{
    const MarkerTable all = awkwardTable(false);
    const QByteArray utf8 = markerFileBytes(all);
    ASSERT_TRUE(utf8.startsWith("\xEF\xBB\xBF" "konto;nazwa;S_12_1;S_12_2;S_12_3;S_3;stan;powod\r\n"));
    // Only cells that need it are quoted: the name contains the separator, while the account
    // beside it stays bare. In the next check the quotes inside a name are doubled and the whole
    // cell is quoted.
    EXPECT_TRUE(utf8.contains("010;\"Środki trwałe; maszyny\";BAAII1c_W;;;010;zatwierdzony;zatwierdzone\r\n"));
    EXPECT_TRUE(utf8.contains("201-1-003;\"Odbiorca \"\"Dąb\"\"\";BABII3a_D12;;;201-1;propozycja;"));
    QString error;
    std::optional<MarkerTable> back = parseMarkerFile(utf8, &error);
    ASSERT_TRUE(back) << error.toStdString();
    expectSameTable(*back, all);

    const MarkerTable polish = awkwardTable(true);
    const QByteArray written = markerFileBytes(polish);
    // The first three bytes are the UTF-8 byte-order mark. It has no place in Windows-1250 and
    // would otherwise stand before "konto" and spoil that column name.
    const QByteArray cp1250 = cp1250::encode(QString::fromUtf8(written.mid(3)));
    // The parser tries UTF-8 first. If these bytes happened to be valid UTF-8, the second half of
    // the test would not reach the Windows-1250 path at all.
    ASSERT_FALSE(cp1250.isValidUtf8());
    back = parseMarkerFile(cp1250, &error);
    ASSERT_TRUE(back) << error.toStdString();
    expectSameTable(*back, polish);
}

TEST(MarkerFile, JsonGivesTheEightKeysAndNullForAnEmptyCell)
{
    const MarkerTable t = awkwardTable(false);
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(markerJsonBytes(t), &parseError);
    ASSERT_EQ(parseError.error, QJsonParseError::NoError) << parseError.errorString().toStdString();
    ASSERT_TRUE(doc.isArray());
    const QJsonArray rows = doc.array();
    ASSERT_EQ(rows.size(), t.order.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QJsonObject o = rows.at(i).toObject();
        const AccountMarkers& m = *t.find(t.order.at(i));
        // The six cells listed below plus "konto" and "stan". Together with the null check this
        // shows that an empty cell keeps its key instead of being left out.
        EXPECT_EQ(o.keys().size(), 8);
        EXPECT_EQ(o.value(u"konto").toString(), t.order.at(i));
        // Compared with the table's own values, untrimmed: the blank before "Reprezentacja" must
        // survive in JSON, although reading the text file would remove it.
        const std::pair<const char*, QString> cells[] = {{"nazwa", m.name},   {"S_12_1", m.s12_1}, {"S_12_2", m.s12_2},
                                                         {"S_12_3", m.s12_3}, {"S_3", m.s3},       {"powod", m.reason}};
        for (const auto& [key, value] : cells) {
            const QJsonValue v = o.value(QLatin1StringView(key));
            if (value.isEmpty())
                EXPECT_TRUE(v.isNull()) << key;
            else
                EXPECT_EQ(v.toString(), value) << key;
        }
        EXPECT_EQ(o.value(u"stan").toString(), m.confirmed ? u"zatwierdzony" : u"propozycja");
    }
    // A table without accounts still gives a valid document, an empty array.
    EXPECT_EQ(markerJsonBytes(MarkerTable{}), "[]\n");
}

TEST(MarkerFile, IsWrittenWholeOrNotAtAll)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("znaczniki.csv"));
    QString error;
    ASSERT_TRUE(writeMarkerFile(path, awkwardTable(false), &error)) << error.toStdString();
    QFile f(path);
    // Opened without text mode, so the CRLF line ends and the byte-order mark are compared as they
    // are on disk.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), markerFileBytes(awkwardTable(false)));
    // The target is the directory itself, which cannot be replaced by a file, so the write fails
    // on any platform without changing permissions.
    EXPECT_FALSE(writeMarkerFile(dir.path(), awkwardTable(false), &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Nie można zapisać pliku znaczników \"") + dir.path())) << error.toStdString();
}
