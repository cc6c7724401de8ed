/*
 * Two constexpr tables tie the setting enums to the names of window controls, and small functions
 * look up names, kinds and first values in them. Both are indexed by the enum's value, so their
 * row order is checked at compile time and no search is needed. A block's control name depends on
 * the block: the header's is stored whole, a section's is put together around the section's key.
 * Page and grid names come from a third table searched by section, and pageNames() joins page
 * names into one list per document.
 */
#include "settingkeys.h"

#include <array>

namespace tabulo {

namespace {

using enum ControlKind;

struct Entry
{
    Setting setting;
    SettingKey key;
};

// In the order of the enum, which settingKey() relies on.
constexpr std::array<Entry, 16> kSettingTable{{
    {Setting::OutputFile, {"fn_JPK", Text, "", 0}},
    {Setting::Verify, {"chb_Weryfikuj", Check, "", 0}},
    {Setting::Separator, {"cb_separator", Combo, "0", 4}},
    {Setting::DecimalSign, {"cb_koma", Combo, "0", 2}},
    {Setting::DateFormat, {"cb_data", Combo, "0", 4}},
    {Setting::Encoding, {"cb_PL", Combo, "0", 3}},
    {Setting::TrueWords, {"edx_TRUE", Text, "TAK;TRUE;true;T;1;", 0}},
    {Setting::FalseWords, {"edx_FALSE", Text, "NIE;FALSE;false;F;0;", 0}},
    {Setting::ZeroAmountIsEmpty, {"chb_FloatZeroExNull", Check, "", 0}},
    {Setting::UseDocumentMark, {"chb_wyroznik", Check, "", 0}},
    {Setting::DocumentMark, {"edx_Wyroznik", Text, "*JPK_KR(1)*", 0}},
    {Setting::ClientImport, {"chb_Imp_Application", Check, "", 0}},
    {Setting::ClientProgram, {"fn_Imp_Aplikacja", Text, "", 0}},
    {Setting::ExchangeFile, {"fn_Imp_PlikWymiany", Text, "", 0}},
    {Setting::ClientParameters, {"e_Params", Text, "-JPK_KR -od:%0:s -do:%1:s -plik:%2:s", 0}},
    {Setting::HideConfiguration, {"chb_zaslon", Check, "", 0}},
}};

constexpr std::array<Setting, kSettingTable.size()> kAllSettings = [] {
    std::array<Setting, kSettingTable.size()> out{};
    for (size_t i = 0; i < kSettingTable.size(); ++i)
        out[i] = kSettingTable[i].setting;
    return out;
}();

// Position i must hold the setting whose value is i, or settingKey() would hand out another
// setting's row. A row left out while the size stays 16 also stops the build: the last element is
// then zero-filled, reads as OutputFile (0) and does not match 15.
static_assert([] {
    for (size_t i = 0; i < kSettingTable.size(); ++i)
        if (static_cast<size_t>(kSettingTable[i].setting) != i)
            return false;
    return true;
}());

// A block's controls: the header's names are its own, a section's are prefix + key + suffix.
struct BlockEntry
{
    BlockSetting setting;
    ControlKind kind;
    const char* header;  ///< the header block's control; "" for none
    const char* prefix;  ///< a section's: prefix + key + suffix; "" for none
    const char* suffix;
};

// An empty header name marks Append, which the header does not have, and an empty prefix marks
// NoFile, which a section does not have. blockControl() turns both into an empty name.
constexpr std::array<BlockEntry, 9> kBlockTable{{
    {BlockSetting::CommonFile, Radio, "rb_nag_WspolnyPlik", "rb_", "_WspolnyPlik"},
    {BlockSetting::OwnFile, Radio, "rb_nag_OsobnyPlik", "rb_", "_OsobnyPlik"},
    {BlockSetting::NoFile, Radio, "rb_sp_BrakPliku", "", ""},
    {BlockSetting::Rows, Radio, "rb_nag_wiersz", "rb_", "_wiersze"},
    {BlockSetting::Columns, Radio, "rb_nag_kolumny", "rb_", "_kolumny"},
    {BlockSetting::FromSecondLine, Check, "chb_nag_OdDrugiegoWiersza", "chb_", "_OdDrugiegoWiersza"},
    {BlockSetting::Append, Check, "", "chb_", "_append"},
    {BlockSetting::Start, Text, "edx_Nag_Start", "edx_", "_start"},
    {BlockSetting::End, Text, "edx_Nag_Koniec", "edx_", "_koniec"},
}};

constexpr std::array<BlockSetting, kBlockTable.size()> kAllBlockSettings = [] {
    std::array<BlockSetting, kBlockTable.size()> out{};
    for (size_t i = 0; i < kBlockTable.size(); ++i)
        out[i] = kBlockTable[i].setting;
    return out;
}();

static_assert([] {
    for (size_t i = 0; i < kBlockTable.size(); ++i)
        if (static_cast<size_t>(kBlockTable[i].setting) != i)
            return false;
    return true;
}());

constexpr std::array<BlockSetting, 3> kSourceGroup{BlockSetting::CommonFile, BlockSetting::OwnFile,
                                                   BlockSetting::NoFile};
constexpr std::array<BlockSetting, 2> kLayoutGroup{BlockSetting::Rows, BlockSetting::Columns};

const BlockEntry& blockEntry(BlockSetting s) { return kBlockTable[static_cast<size_t>(s)]; }

} // namespace

const SettingKey& settingKey(Setting s) { return kSettingTable[static_cast<size_t>(s)].key; }

std::span<const Setting> allSettings() { return kAllSettings; }

QString controlName(Setting s) { return QString::fromLatin1(settingKey(s).control); }

std::span<const BlockSetting> allBlockSettings() { return kAllBlockSettings; }

ControlKind blockSettingKind(BlockSetting s) { return blockEntry(s).kind; }

// For Rows of a section whose key is "ZOiS" the parts "rb_", "ZOiS" and "_wiersze" give
// "rb_ZOiS_wiersze". persistedValues() spells some of these names out for JPK_KR(1), so a changed
// prefix or suffix must be changed there too.
QString blockControl(MappingTable block, BlockSetting s)
{
    const BlockEntry& e = blockEntry(s);
    if (block == MappingTable::NAG)
        return QString::fromLatin1(e.header);
    // Without this test a section's NoFile would yield the bare section key as a control name.
    if (!*e.prefix)
        return {};
    return QString::fromLatin1(e.prefix) + mappingTableKey(block) + QString::fromLatin1(e.suffix);
}

QString blockInitial(const DocumentSpec& doc, MappingTable block, BlockSetting s)
{
    // A null section is taken as the header, which is why Start and End fall back to the header's
    // own marker lines.
    const SectionSpec* section = doc.section(block);
    switch (s) {
    case BlockSetting::CommonFile:
        return QStringLiteral("1");
    case BlockSetting::Rows:
        // Exactly one of Rows and Columns starts as "1": Rows for a section, Columns for the
        // header.
        return block == MappingTable::NAG ? QString() : QStringLiteral("1");
    case BlockSetting::Columns:
        return block == MappingTable::NAG ? QStringLiteral("1") : QString();
    case BlockSetting::Start:
        return section ? QString::fromLatin1(section->startMarker) : QStringLiteral("[Naglowek_Start]");
    case BlockSetting::End:
        return section ? QString::fromLatin1(section->endMarker) : QStringLiteral("[Naglowek_Koniec]");
    default:
        return {};
    }
}

// The group returned includes s itself, so a caller that clears the rivals has to skip it. Check
// boxes and texts get an empty span. The arrays have static storage, so the span stays valid.
std::span<const BlockSetting> blockGroup(BlockSetting s)
{
    switch (s) {
    case BlockSetting::CommonFile:
    case BlockSetting::OwnFile:
    case BlockSetting::NoFile:
        return kSourceGroup;
    case BlockSetting::Rows:
    case BlockSetting::Columns:
        return kLayoutGroup;
    default:
        return {};
    }
}

QString headerBox(const HeaderFieldSpec& field)
{
    return field.box ? QStringLiteral("ed_") + QString::fromLatin1(field.element) : QString();
}

QString validatorKey(ValidatorKey k)
{
    // The order must follow ValidatorKey, as no assertion checks it: NoDek is 6 and takes the
    // seventh text. These keys join control and property with a dot, not with the underscore of
    // the main settings file.
    static constexpr const char* keys[]{"JvFilenameEdit_XML.Text", "ed_NameSpace.Text", "fn_ShematXSD.Text",
                                        "cbh_GetFromXML.Checked", "xsd_1.Checked",      "xsd_2.Checked",
                                        "chb_noDek.Checked"};
    return QString::fromLatin1(keys[static_cast<size_t>(k)]);
}

QString headerPageName() { return QStringLiteral("ts_Naglowek"); }

namespace {

// A section's names that follow no pattern: its ledger page, its import page, its grid.
struct SectionNames
{
    MappingTable section;
    const char* page;
    const char* importPage;
    const char* grid;
};

constexpr SectionNames kSectionNames[]{
    {MappingTable::ZOiS, "ts_ZOiS", "ts_imp_ZOiS", "grid_ZOiS"},
    {MappingTable::DZ, "ts_Dziennik", "ts_imp_DZ", "dbg_DZ"},
    {MappingTable::KZ, "ts_KontoZapis", "ts_Imp_KZ", "dbg_KZ"},
    {MappingTable::KON, "ts_Kontrahent", "ts_imp_KON", "grid_KON"},
};

const SectionNames* namesOf(MappingTable section)
{
    for (const SectionNames& n : kSectionNames)
        if (n.section == section)
            return &n;
    return nullptr;
}

} // namespace

QString ledgerPageName(MappingTable section)
{
    const SectionNames* n = namesOf(section);
    return n ? QString::fromLatin1(n->page) : QString();
}

QString importPageName(MappingTable section)
{
    const SectionNames* n = namesOf(section);
    return n ? QString::fromLatin1(n->importPage) : QString();
}

QString gridName(MappingTable section)
{
    const SectionNames* n = namesOf(section);
    return n ? QString::fromLatin1(n->grid) : QString();
}

const QStringList& pageNames(const DocumentSpec& doc)
{
    // Sections ZOiS and DZ, in that order and without a marker table, would give ts_Naglowek,
    // ts_ZOiS, ts_Dziennik, ts_Konfigurator, ts_imp_ZOiS, ts_XML, ts_imp_DZ, ts_Config, ts_Help.
    const auto namesFor = [](const DocumentSpec& d) {
        QStringList l{headerPageName()};
        for (const SectionSpec& s : d.sections)
            l.append(ledgerPageName(s.mapping));
        if (*d.markerTableKey)
            l.append(QStringLiteral("ts_Znaczniki"));
        l.append(QStringLiteral("ts_Konfigurator"));
        for (const SectionSpec& s : d.sections) {
            // Addresses are compared, so s must stay a reference: a copy would never equal the
            // last element, and ts_XML would be missing.
            if (&s == &d.sections.back())
                l.append(QStringLiteral("ts_XML"));
            l.append(importPageName(s.mapping));
        }
        l << QStringLiteral("ts_Config") << QStringLiteral("ts_Help");
        return l;
    };
    // The document is recognised by its address, so a copy of the jpkKrPd() description would get
    // the JPK_KR(1) list. Each list is built on first use and then returned by reference.
    if (&doc == &jpkKrPd()) {
        static const QStringList pd = namesFor(jpkKrPd());
        return pd;
    }
    static const QStringList names = namesFor(jpkKr1());
    return names;
}

QString ledgerName(MappingTable section)
{
    return QStringLiteral("mt_") + mappingTableKey(section) + u'_';
}

} // namespace tabulo
