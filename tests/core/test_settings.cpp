/*
 * Checks settings on three levels: IniFile parses and looks up text, restoreSettings and
 * saveSettings exchange values between it and a Workspace, and SettingsFile guards the file on
 * disk. The tests on whole files go from bytes through load into the workspace, then through
 * closeWorkspace and save back to bytes, in that order. The tests on values stay in memory and use
 * IniFile and Workspace alone. Apart from the constant table text the tests share no state, and
 * files they create lie in a temporary folder of their own.
 */
#include "core/codepage.h"
#include "core/session.h"
#include "core/settings.h"
#include "filebytes.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tabulo;

namespace {

// Three rows of three cells: U+0171 stands between cells and U+02D9 ends a row. The DataOd row
// ends with a separator before its end mark, so its third cell is empty and must survive the round
// trip.
const QString kTableText = QStringLiteral("Opis\u0171#pozycji\u0171wartość domyślna\u02D9DataOd\u01711\u0171\u02D9"
                                          "NIP\u01715\u0171(brak NIP)\u02D9");

QString sampleIni()
{
    // The text is not in the form that saving gives it: there are blanks around a name and its
    // value, and yes and true stand where saving writes TRUE. NormPos stands twice, plain and with
    // a desktop size, for the placement test.
    return QStringLiteral("; ustawienia programu\r\n"
                          "[Form_ImportJPK_KR1]\r\n"
                          "Flags=0\r\n"
                          "PixelsPerInch=96\r\n"
                          "NormPos=10,20,1015,569\r\n"
                          "NormPos(1920x1080)=30,40,1035,589\r\n"
                          "  ed_PelnaNazwa_Text  =  Przedsiębiorstwo Handlowe „Żuraw” sp. z o.o.  \r\n"
                          "ed_Miejscowosc_Text=Łódź\r\n"
                          "ed_KodUrzedu_TextHint=np. 1471\r\n"
                          "cb_separator_ItemIndex=2\r\n"
                          "rb_ZOiS_OsobnyPlik_Checked=yes\r\n"
                          "chb_Weryfikuj_Checked=true\r\n"
                          "PageControl_ActivePage=ts_imp_DZ\r\n"
                          "fn_JPK_Text=JPK_KR_2024.xml\r\n"
                          "NAG=")
           + kTableText
           + QStringLiteral("\r\n"
                            "DEF=\u01711\u0171Brak adresu \u02D9\r\n"
                            "\r\n"
                            "[Form_ImportJPK_KR1\\TForm_ImportJPK_KR1grid_ZOiS]\r\n"
                            "grid_ZOiS.KodKonta=0,196\r\n"
                            "grid_ZOiS.TypKonta=2,-1\r\n");
}

// The workspace and the settings file of one load, kept together because closeWorkspace takes
// both.
struct Loaded
{
    Workspace ws;
    SettingsFile settings;
};

// With desktop left out, startWorkspace gets an invalid QSize of -1 by -1, which matches no
// NormPos key with a size.
std::unique_ptr<Loaded> load(const QString& path, QSize desktop = {})
{
    // On the heap both objects keep their address when the result is returned, and neither has to
    // be copied or moved.
    auto l = std::make_unique<Loaded>();
    startWorkspace(l->ws, l->settings, CommandLine{}, path, true, desktop);
    return l;
}

} // namespace

// An empty fixture that only carries the encoding as its parameter; the instantiation below runs
// the test once for each of three encodings.
class SettingsRoundTrip : public ::testing::TestWithParam<TextEncoding>
{
};

// A file read, written back and read again keeps its values, its encoding and its bytes.
TEST_P(SettingsRoundTrip, SurvivesReadWriteRead)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("JPK_KR1_Ustawienia.ini");
    const TextEncoding enc = GetParam();
    const bool bom = enc != TextEncoding::Windows1250;
    putFile(path, (bom ? bomFor(enc) : QByteArray()) + encodeText(sampleIni(), enc));

    auto first = load(path);
    EXPECT_EQ(first->ws.controlText(QStringLiteral("ed_PelnaNazwa")), u"Przedsiębiorstwo Handlowe „Żuraw” sp. z o.o.");
    EXPECT_EQ(first->ws.controlText(QStringLiteral("ed_Miejscowosc")), u"Łódź");
    EXPECT_EQ(namedText(first->settings.ini, "NAG"), kTableText);
    EXPECT_EQ(namedText(first->settings.ini, "DEF"), QStringLiteral("\u01711\u0171Brak adresu \u02D9"));
    closeWorkspace(first->ws, first->settings);
    ASSERT_TRUE(first->settings.save());

    const QByteArray written = fileBytes(path);
    // An empty mark would make startsWith true for whatever file is read. The && bom turns the
    // left side false for Windows-1250, where bom is false.
    EXPECT_EQ(written.startsWith(bomFor(enc)) && bom, bom);
    EXPECT_TRUE(written.contains(encodeText(u"ed_Miejscowosc_Text=Łódź\r\n", enc)));
    if (!bom) { // Windows-1250 bytes: "Łódź", and U+0171/U+02D9 as 0xFB/0xFF
        // The literals are split because a hex escape takes in every hex digit after it: \xF3d
        // would be one escape instead of the byte 0xF3 and the letter d. The same holds for \xFB
        // before 1 and before Brak.
        EXPECT_TRUE(written.contains(QByteArray("\xA3\xF3" "d\x9F")));
        EXPECT_TRUE(written.contains(QByteArray("DEF=\xFB" "1\xFB" "Brak adresu \xFF\r\n")));
    }

    auto second = load(path);
    // The first ini is compared as it stands after closeWorkspace and save, so the values reread
    // from disk are held against the values written, not against the sample text.
    for (const auto& pv : persistedValues()) {
        const auto a = first->settings.ini.value(kMainSection, pv.key());
        const auto b = second->settings.ini.value(kMainSection, pv.key());
        EXPECT_EQ(a, b) << pv.key().toStdString();
    }
    EXPECT_EQ(namedText(second->settings.ini, "NAG"), kTableText);
    EXPECT_EQ(second->ws.controlText(QStringLiteral("ed_PelnaNazwa")), first->ws.controlText(QStringLiteral("ed_PelnaNazwa")));
    EXPECT_EQ(second->ws.activePage, "ts_imp_DZ");
    // One entry for each of the two keys in the grid's own section, KodKonta and TypKonta.
    EXPECT_EQ(second->ws.gridLayouts.value("grid_ZOiS").size(), 2);
    closeWorkspace(second->ws, second->settings);
    ASSERT_TRUE(second->settings.save());
    // The second write is compared with the first, not with the sample, whose blanks and Boolean
    // forms differ from saved ones. Equal bytes mean that repeated runs do not change the file
    // further.
    EXPECT_EQ(fileBytes(path), written);
}

INSTANTIATE_TEST_SUITE_P(Encodings, SettingsRoundTrip,
                         ::testing::Values(TextEncoding::Windows1250, TextEncoding::Utf8, TextEncoding::Utf16LE));

TEST(Settings, ValuesRestoreByTheirForms)
{
    IniFile ini;
    // The section and one key are in another letter case than the names used below and must still
    // be found. The lines end in a bare \n, unlike the \r\n that saving writes.
    ini.parse("[form_importjpk_kr1]\n"
              "CHB_WERYFIKUJ_CHECKED=y\n"
              "chb_wyroznik_Checked=Prawda\n"  // not a Boolean: ignored alone
              "chb_zaslon_Checked=n\n"
              "cb_data_ItemIndex=x3\n"          // not an integer: ignored
              "cb_koma_ItemIndex=1\n"
              "cb_PL_ItemIndex=7\n"             // outside the list: no item
              "PageControl_ActivePage=ts_Nieznana\n"
              "rb_nag_OsobnyPlik_Checked=TRUE\n"
              "rb_DZ_WspolnyPlik_Checked=FALSE\n"
              "edx_Wyroznik_Text=\n");
    Workspace ws;
    // A new workspace has this box off, so it is switched on first: only then does the false
    // result below show that n was read.
    ws.setControlChecked(QStringLiteral("chb_zaslon"), true);
    restoreSettings(ws, ini);
    EXPECT_TRUE(ws.controlChecked(QStringLiteral("chb_Weryfikuj")));
    EXPECT_FALSE(ws.controlChecked(QStringLiteral("chb_wyroznik")));
    EXPECT_FALSE(ws.controlChecked(QStringLiteral("chb_zaslon")));
    // The two bad indexes end differently: x3 leaves the index at 0, while 7 is a number and
    // clears the choice to -1.
    EXPECT_EQ(ws.controlIndex(QStringLiteral("cb_data")), 0);
    EXPECT_EQ(ws.controlIndex(QStringLiteral("cb_koma")), 1);
    EXPECT_EQ(ws.controlIndex(QStringLiteral("cb_PL")), -1);
    // The unknown tab name leaves the tab on which a new workspace starts.
    EXPECT_EQ(ws.activePage, "ts_Naglowek");
    EXPECT_TRUE(ws.controlChecked(QStringLiteral("rb_nag_OsobnyPlik")));
    EXPECT_FALSE(ws.controlChecked(QStringLiteral("rb_nag_WspolnyPlik"))); // its group follows
    EXPECT_TRUE(ws.controlChecked(QStringLiteral("rb_nag_kolumny")));      // another group does not
    // Only TRUE moves the choice within a group. FALSE switches off its own button and picks no
    // other, so both DZ buttons end up off.
    EXPECT_FALSE(ws.controlChecked(QStringLiteral("rb_DZ_WspolnyPlik")));
    EXPECT_FALSE(ws.controlChecked(QStringLiteral("rb_DZ_OsobnyPlik")));
    // A key stored with no value empties the field, while edx_ZOiS_start, whose key is missing
    // from the text, keeps its default.
    EXPECT_EQ(ws.controlText(QStringLiteral("edx_Wyroznik")), "");
    EXPECT_EQ(ws.controlText(QStringLiteral("edx_ZOiS_start")), "[ZOiS_Start]");
}

TEST(Settings, SavedFormsAreFixed)
{
    Workspace ws;
    IniFile ini;
    saveSettings(ws, ini);
    // A value added to the table or taken from it changes both counts. If two values shared one
    // key, the count of keys in ini would be lower than that of the table.
    EXPECT_EQ(persistedValues().size(), 61);
    EXPECT_EQ(ini.keys(kMainSection).size(), 61);
    EXPECT_EQ(ini.value(kMainSection, "rb_nag_kolumny_Checked"), "TRUE");
    EXPECT_EQ(ini.value(kMainSection, "chb_zaslon_Checked"), "FALSE");
    EXPECT_EQ(ini.value(kMainSection, "cb_separator_ItemIndex"), "0");
    EXPECT_EQ(ini.value(kMainSection, "PageControl_ActivePage"), "ts_Naglowek");
    EXPECT_EQ(ini.value(kMainSection, "edx_KZ_start_Text"), "[Konta_Start]");
    // This fixes the order as well: the value stored last is the last line, and that line ends
    // with \r\n too.
    EXPECT_TRUE(ini.toText().endsWith("chb_KZ_OdDrugiegoWiersza_Checked=FALSE\r\n"));
}

// The engine's typed settings and the file's keys are one table: a value set through a setting is
// stored under its key, and every stored key is a value of the workspace (a misspelt name in the
// table would be stored as an empty value and never read back).
TEST(Settings, TypedSettingsAreStoredUnderTheirKeys)
{
    // The list holds pointers, because a braced list of objects would copy the specifications.
    for (const DocumentSpec* doc : {&jpkKr1(), &jpkKrPd()}) {
        Workspace ws(*doc);
        for (const PersistedValue& pv : persistedValues(*doc)) {
            // A tab name is restored into activePage and not into a control, so it is left out of
            // this check.
            if (pv.form != ValueForm::TabName) {
                EXPECT_TRUE(ws.controlKind(pv.component)) << pv.key().toStdString();
            }
        }
        ws.setText(Setting::OutputFile, QStringLiteral("wynik.xml"));
        ws.setChecked(Setting::Verify, true);
        ws.setChoice(Setting::Encoding, 2);
        ws.setHeader(u"NIP", QStringLiteral("5261040828"));
        // The last section need not be the same in both documents, so the names of its keys are
        // built below from mappingTableKey.
        const MappingTable last = doc->sections.back().mapping;
        ws.setBlockChecked(last, BlockSetting::OwnFile, true);
        ws.setBlockText(last, BlockSetting::End, QStringLiteral("[Koniec]"));
        IniFile ini;
        saveSettings(ws, ini);
        const QString key = mappingTableKey(last);
        EXPECT_EQ(ini.value(kMainSection, "fn_JPK_Text"), "wynik.xml");
        EXPECT_EQ(ini.value(kMainSection, "chb_Weryfikuj_Checked"), "TRUE");
        EXPECT_EQ(ini.value(kMainSection, "cb_PL_ItemIndex"), "2");
        EXPECT_EQ(ini.value(kMainSection, "ed_NIP_Text"), "5261040828");
        EXPECT_EQ(ini.value(kMainSection, QStringLiteral("rb_%1_OsobnyPlik_Checked").arg(key)), "TRUE");
        // This button was never set here: choosing OwnFile switched off the other button of its
        // group.
        EXPECT_EQ(ini.value(kMainSection, QStringLiteral("rb_%1_WspolnyPlik_Checked").arg(key)), "FALSE");
        EXPECT_EQ(ini.value(kMainSection, QStringLiteral("edx_%1_koniec_Text").arg(key)), "[Koniec]");

        Workspace back(*doc);
        restoreSettings(back, ini);
        EXPECT_TRUE(back.blockChecked(last, BlockSetting::OwnFile));
        // Choice 2 went out as cb_PL_ItemIndex=2 and comes back as Dos852, so the order of that
        // list is part of the file format.
        EXPECT_EQ(back.encoding(), ImportEncoding::Dos852);
        EXPECT_EQ(back.header(u"NIP"), QStringLiteral("5261040828"));
    }
}

TEST(Settings, OutputFileNameDefaultsOnlyWhenNotStored)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath("brak.ini");
    EXPECT_EQ(load(missing)->ws.controlText(QStringLiteral("fn_JPK")), "JPK_KR1.XML");
    EXPECT_FALSE(QFile::exists(missing)); // a missing file is no error and is not created by reading

    const QString empty = dir.filePath("pusty.ini");
    // The key is present with nothing after the equals sign. That counts as a stored value, so the
    // default name JPK_KR1.XML must not replace it.
    putFile(empty, "[Form_ImportJPK_KR1]\r\nfn_JPK_Text=\r\n");
    EXPECT_EQ(load(empty)->ws.controlText(QStringLiteral("fn_JPK")), "");
}

TEST(Settings, PlacementForThePresentDesktopWins)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.ini");
    putFile(path, encodeText(sampleIni(), TextEncoding::Windows1250));
    // 1920x1080 has a key of its own, NormPos(1920x1080). 1280x1024 has none and falls back to the
    // plain NormPos.
    EXPECT_EQ(load(path, QSize(1920, 1080))->ws.placement.normPos, "30,40,1035,589");
    EXPECT_EQ(load(path, QSize(1280, 1024))->ws.placement.normPos, "10,20,1015,569");
}

TEST(Settings, ReadOnlyFileIsReadButNeverWritten)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("ro.ini");
    const QByteArray original = encodeText(sampleIni(), TextEncoding::Windows1250);
    putFile(path, original);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    auto l = load(path);
    EXPECT_TRUE(l->settings.readOnly());
    EXPECT_EQ(l->ws.controlText(QStringLiteral("ed_Miejscowosc")), u"Łódź");
    // The text is changed so that a write would alter the bytes; the equal bytes below then show
    // that nothing was written.
    l->ws.setControlText(QStringLiteral("ed_Miejscowosc"), "Kraków");
    closeWorkspace(l->ws, l->settings);
    EXPECT_FALSE(l->settings.save());
    EXPECT_EQ(fileBytes(path), original);
}

TEST(Settings, FailedWriteKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("cfg.ini");
    putFile(path, "[Form_ImportJPK_KR1]\r\nfn_JPK_Text=stary.xml\r\n");
    SettingsFile sf;
    ASSERT_TRUE(sf.load(path));
    // The new value differs from the one on disk, so a write that reached the old file would show
    // in the last comparison.
    sf.ini.setValue(kMainSection, "fn_JPK_Text", "nowy.xml");
    // The folder's place is taken by a file, so no temporary file can be made beside the target.
    const QString blocked = dir.filePath("plik/cfg.ini");
    putFile(dir.filePath("plik"), "x");
    EXPECT_FALSE(sf.ini.save(blocked));
    EXPECT_EQ(fileBytes(path), QByteArray("[Form_ImportJPK_KR1]\r\nfn_JPK_Text=stary.xml\r\n"));
}

// Only blanks and control characters (up to code 32) are trimmed: a no-break space may be part
// of a marker.
TEST(IniFile, TrimsCodesUpTo32Only)
{
    IniFile ini;
    // A tab, code 1 and a space are trimmed before the key, a space and code 31 after the value.
    // The no-break spaces have code 160, so they stay: one at the end of the first key, one on
    // each side of [Start] and one before Other.
    ini.parse(QStringLiteral("[S]\r\n\t\x01 Key\u00a0 = \u00a0[Start]\u00a0 \x1f\r\n\u00a0Other=1\r\n"));
    EXPECT_EQ(ini.value("s", "Key\u00a0").value_or("<none>"), QStringLiteral("\u00a0[Start]\u00a0"));
    EXPECT_EQ(ini.value("S", "\u00a0other").value_or("<none>"), QStringLiteral("1"));
    // Without its no-break space the name is another key, and the lookup gives no value.
    EXPECT_FALSE(ini.value("S", "Key"));
}

// Sections and keys are looked up through hashes: a large settings file costs in proportion
// to its size. The bound is generous; a lookup per line by scanning took minutes here.
TEST(IniFile, ManyKeysAndSectionsReadInLinearTime)
{
    QString text;
    // 200 sections of 500 keys make 100,000 key lines. Each section repeats the same key names, so
    // a key is found only together with its section.
    for (int s = 0; s < 200; ++s) {
        text += QStringLiteral("[Sekcja%1]\r\n").arg(s);
        for (int k = 0; k < 500; ++k)
            text += QStringLiteral("Klucz%1=wartość %2\r\n").arg(k).arg(s);
    }
    // The timer starts once the text is built, so it covers parsing, lookups and removals but not
    // the making of the input.
    QElapsedTimer timer;
    timer.start();
    IniFile ini;
    ini.parse(text);
    EXPECT_EQ(ini.value("SEKCJA199", "klucz499").value_or(QString()), QStringLiteral("wartość 199"));
    EXPECT_EQ(ini.keys("Sekcja7").size(), 500);
    // Removing the first key, and later the first section, is the hard case for an index that
    // holds positions: what follows moves up and must still be found.
    ini.removeKey("Sekcja7", "KLUCZ0");
    EXPECT_FALSE(ini.value("Sekcja7", "Klucz0"));
    EXPECT_EQ(ini.value("Sekcja7", "Klucz1").value_or(QString()), QStringLiteral("wartość 7"));
    ini.removeSection("sekcja0");
    EXPECT_EQ(ini.value("Sekcja199", "Klucz3").value_or(QString()), QStringLiteral("wartość 199"));
    // The bound is in milliseconds, so 20 seconds.
    EXPECT_LT(timer.elapsed(), 20000);
}

// A folder or a device under the settings name is neither read nor replaced by a regular file.
TEST(SettingsFile, FolderOrDeviceUnderTheNameIsNeitherReadNorWritten)
{
    QTemporaryDir dir;
    for (const QString& path : {dir.path(), QProcess::nullDevice()}) {
        SCOPED_TRACE(path.toStdString());
        SettingsFile sf;
        EXPECT_FALSE(sf.load(path));
        EXPECT_TRUE(sf.fault().startsWith(u"to nie jest zwykły plik")) << sf.fault().toStdString();
        // The failed load must also bar the save: a plain write to the null device would succeed
        // and report no error.
        EXPECT_FALSE(sf.save());
    }
    EXPECT_TRUE(QFileInfo(dir.path()).isDir());
}
