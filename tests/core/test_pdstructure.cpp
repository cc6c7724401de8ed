/*
 * Checks the description of the JPK_KR_PD document, from which the program takes its fields, boxes
 * and sections. The first test reads the XML schema and compares field types, sizes and
 * optionality with it. The second follows the names by which parts of the description refer to one
 * another and makes sure each leads to the right entry. The third builds a workspace and checks
 * that its boxes, ledger tables and import settings follow from the description. All three use the
 * same object returned by jpkKrPd(), and several checks compare addresses, not contents.
 */
#include "core/documentstructure.h"
#include "core/workspace.h"

#include <QFile>
#include <QHash>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <algorithm>
#include "pdschemalint.h"

#include <gtest/gtest.h>

using namespace tabulo;

namespace {


// The type is kept as the schema writes it, prefix included, such as "tns:TKwotowy". An element is
// optional when its minOccurs is exactly "0"; without that attribute it is required.
struct SchemaElement
{
    QString type;
    bool optional = false;
};

// Every element declared in the main schema by name, at its first declaration.
QHash<QString, SchemaElement> schemaElements()
{
    QHash<QString, SchemaElement> out;
    QFile f(tabulo::testing::pdSchemaDir() + QStringLiteral("/Schemat_JPK_KR_PD(1)_v1-1.xsd"));
    // Not fatal, because a fatal assertion cannot be used in a function that returns a value. The
    // caller stops on an empty result instead.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    QXmlStreamReader r(&f);
    while (!r.atEnd())
        if (r.readNext() == QXmlStreamReader::StartElement && r.name() == u"element") {
            const QXmlStreamAttributes a = r.attributes();
            // Elements that only refer to another one have no name attribute and are skipped. When
            // a name is declared again later, the earlier type and optionality stay.
            const QString name = a.value(QLatin1StringView("name")).toString();
            if (!name.isEmpty() && !out.contains(name))
                out.insert(name, SchemaElement{a.value(QLatin1StringView("type")).toString(),
                                               a.value(QLatin1StringView("minOccurs")) == u"0"});
        }
    // The loop also ends at malformed XML, so this tells a complete reading from one that broke
    // off with some elements already collected.
    EXPECT_FALSE(r.hasError()) << r.errorString().toStdString();
    return out;
}

} // namespace

// Field types, sizes and optionality agree with the schema's own declarations.
TEST(PdStructure, FieldsFollowTheSchemaTypes)
{
    const QHash<QString, SchemaElement> schema = schemaElements();
    ASSERT_FALSE(schema.isEmpty());
    // What a schema type must become in a ledger. Amounts and dates have no length, so their size
    // is 0.
    struct Expected
    {
        FieldType type;
        int size;
    };
    // Codes of a fixed length are as long as the code; dictionaries and patterns take 256.
    const QHash<QString, Expected> byType{
        {"tns:TZnakowyJPK", {FieldType::String, 256}},
        {"tns:TZnakowy512", {FieldType::String, 512}},
        {"tns:TKwotowy", {FieldType::Float, 0}},
        {"etd:TData", {FieldType::Date, 0}},
        {"tns:TKodWaluty", {FieldType::String, 3}},
        {"etd:TKodKraju", {FieldType::String, 2}},
        {"etd:TNrIdentyfikacjiPodatkowej", {FieldType::String, 50}},
        {"tns:TNumerKSeF", {FieldType::String, 256}},
        {"tns:TMapKontaBanki", {FieldType::String, 256}},
        {"tns:TMapKontaPD", {FieldType::String, 256}},
    };
    int fileFields = 0;
    for (const SectionSpec& s : jpkKrPd().sections)
        for (const FieldSpec& f : s.fields) {
            // An empty element name marks a field that has no element of its own in the file, like
            // the number that joins a posting to its entry. The schema has nothing to compare it
            // with.
            if (!*f.element)
                continue;
            ++fileFields;
            SCOPED_TRACE(f.element);
            ASSERT_TRUE(schema.contains(QString::fromLatin1(f.element)));
            // The hash is const, so the subscript returns a copy, and the reference keeps that
            // copy alive to the end of the loop body.
            const SchemaElement& e = schema[QString::fromLatin1(f.element)];
            // A schema type absent from the list above fails here by name, so a field of a new
            // type needs an entry there first.
            ASSERT_TRUE(byType.contains(e.type)) << e.type.toStdString();
            EXPECT_EQ(f.type, byType[e.type].type);
            EXPECT_EQ(f.size, byType[e.type].size);
            EXPECT_EQ(f.optional, e.optional);
        }
    // KON, ZOiS, DZ and KZ in turn, 38 in all. KZ has ten ledger fields but counts nine here,
    // since its joining field has no element. The total also guards against fields slipping
    // through the skip above.
    EXPECT_EQ(fileFields, 3 + 14 + 12 + 9);

    // In the header only the amounts are compared. A name the schema lacks yields an empty type,
    // which fails the comparison.
    for (const HeaderFieldSpec& h : jpkKrPd().header)
        if (h.type == FieldType::Float) {
            EXPECT_EQ(schema.value(QString::fromLatin1(h.element)).type, QStringLiteral("tns:TKwotowy")) << h.element;
        }
}

// The facts the layers will look up agree with one another.
TEST(PdStructure, DescriptionIsConsistent)
{
    const DocumentSpec& doc = jpkKrPd();
    EXPECT_TRUE(doc.textUtf8);
    EXPECT_FALSE(jpkKr1().textUtf8);
    EXPECT_EQ(QString::fromLatin1(doc.systemCode), QStringLiteral("JPK_KR_PD (1)"));

    // One box per field; mapping rows 1..n in the table's order, as the settings list them.
    QSet<QString> boxes;
    // Sorted by row number, so the values come out in table order whatever the order of the header
    // list.
    QMap<int, QString> rows;
    for (const HeaderFieldSpec& h : doc.header) {
        // The lookup must return this very entry. If two header fields shared a name, one of them
        // would get the other's address and fail.
        EXPECT_EQ(doc.headerByElement(h.elementName()), &h);
        // A field without a box cannot be filled in by the user, so its role must be Fixed; the
        // rules for boxes and mapping rows below do not apply to it.
        if (!h.box) {
            EXPECT_EQ(h.role, HeaderRole::Fixed) << h.element;
            continue;
        }
        EXPECT_FALSE(boxes.contains(headerBox(h))) << h.element;
        boxes.insert(headerBox(h));
        EXPECT_EQ(doc.headerByElement(h.elementName().toUpper(), Qt::CaseInsensitive), &h);
        // Row 0 means the field is not offered in the mapping table. Any other number may be used
        // once.
        if (h.mappingRow) {
            EXPECT_FALSE(rows.contains(h.mappingRow)) << h.element;
            rows.insert(h.mappingRow, h.elementName());
        }
        // Pairing must hold from both sides, and both fields must be optional: if either were
        // required, the two could not be left out together.
        if (*h.pairedWith) {
            const HeaderFieldSpec* other = doc.headerByElement(QString::fromLatin1(h.pairedWith));
            ASSERT_NE(other, nullptr) << h.element;
            EXPECT_EQ(other->pairedWith, h.elementName()) << h.element;
            EXPECT_TRUE(h.optional && other->optional) << h.element;
        }
        // A field that takes its value from another when empty needs one of the same kind of
        // control. RokDataOd, for example, takes DataOd, and both are dates.
        if (*h.emptyTakes) {
            const HeaderFieldSpec* source = doc.headerByElement(QString::fromLatin1(h.emptyTakes));
            ASSERT_NE(source, nullptr) << h.element;
            EXPECT_EQ(source->kind, h.kind) << h.element;
        }
        // The starting value must already lie within the field's own limits. Text that is no
        // number converts to 0 and is then judged as 0.
        if (h.kind == ControlKind::Text && h.type == FieldType::Integer) {
            EXPECT_GE(QByteArray(h.initial).toInt(), h.minimum) << h.element;
            EXPECT_LE(QByteArray(h.initial).toInt(), h.maximum) << h.element;
        }
    }
    const QStringList nagRows{
        "DataOd",      "DataDo",        "RokDataOd",   "RokDataDo",   "RokPdDataOd", "RokPdDataDo", "DomyslnyKodWaluty",
        "KodUrzedu",   "CelZlozenia",   "NIP",         "PelnaNazwa",  "REGON",       "KodKraju",    "Wojewodztwo",
        "Powiat",      "Gmina",         "Ulica",       "NrDomu",      "NrLokalu",    "Miejscowosc", "KodPocztowy",
        "Znacznik_EST", "Znacznik_MSSF", "WariantZOiS", "K_1",        "K_2",         "K_3",         "K_4",
        "K_5",         "K_6",           "K_7",         "K_8"};
    // Fatal, since firstKey and lastKey need a map that is not empty.
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_EQ(rows.firstKey(), 1);
    // The keys are distinct whole numbers starting at 1, so a last key equal to their count proves
    // that none is missing: 32 names, rows 1 to 32.
    EXPECT_EQ(rows.lastKey(), rows.size()); // no gap
    EXPECT_EQ(rows.values().join(u' ').toStdString(), nagRows.join(u' ').toStdString());
    EXPECT_EQ(doc.headerByElement(u"RokDataOd")->emptyTakes, QStringLiteral("DataOd"));
    EXPECT_EQ(doc.headerByElement(u"RokDataDo")->emptyTakes, QStringLiteral("DataDo"));

    // The address: each form's children are header fields of the choice's parent, and every
    // such field has a place in the Polish form.
    ASSERT_EQ(doc.choices.size(), 1u);
    const HeaderChoiceSpec& address = doc.choices.front();
    for (const ChoiceFormSpec& form : address.forms)
        for (const ChoiceFormSpec::Child& c : form.children) {
            const HeaderFieldSpec* h = doc.headerByElement(QString::fromLatin1(c.element));
            ASSERT_NE(h, nullptr) << c.element;
            EXPECT_EQ(QString::fromLatin1(h->parent), QString::fromLatin1(address.parent)) << c.element;
        }
    for (const HeaderFieldSpec& h : doc.header) {
        // The names are C strings, so their text is compared; comparing the pointers would depend
        // on where the literals happen to be stored.
        if (qstrcmp(h.parent, address.parent) != 0)
            continue;
        EXPECT_TRUE(std::ranges::any_of(address.forms.front().children,
                                        [&](const auto& c) { return qstrcmp(c.element, h.element) == 0; }))
            << h.element;
    }
    // The country code chooses the address form. It is trimmed and letter case is ignored, and an
    // empty code counts as Poland. The whole code must match: "PLN" begins with PL but still
    // selects the foreign form.
    const auto formName = [&](const char* code) {
        return QString::fromLatin1(address.formFor(QString::fromLatin1(code)).element);
    };
    EXPECT_EQ(formName("PL"), QStringLiteral("AdresPol"));
    EXPECT_EQ(formName(" pl "), QStringLiteral("AdresPol"));
    EXPECT_EQ(formName(""), QStringLiteral("AdresPol"));
    EXPECT_EQ(formName("DE"), QStringLiteral("AdresZagr"));
    EXPECT_EQ(formName("PLN"), QStringLiteral("AdresZagr"));

    // Sections: found by their mapping table and by their row element; ZOiS rows by variant.
    QStringList keys;
    for (const SectionSpec& s : doc.sections) {
        keys.append(s.keyName());
        EXPECT_EQ(doc.section(s.mapping), &s);
        EXPECT_EQ(QString::fromLatin1(doc.mappingTable(s.mapping).key), s.keyName());
        EXPECT_EQ(mappingTableKey(s.mapping), s.keyName());
    }
    EXPECT_EQ(keys, (QStringList{"KON", "ZOiS", "DZ", "KZ"}));
    const SectionSpec* zois = doc.section(MappingTable::ZOiS);
    // A ZOiS row name ends in its variant, a single digit with 8 as the highest accepted here. The
    // bare name, 0, 9 and a leading zero are refused with a null result, and letter case is
    // ignored in every section.
    for (const auto& [row, expected] : std::initializer_list<std::pair<const char*, const SectionSpec*>>{
             {"ZOiS1", zois},
             {"ZOiS7", zois},
             {"zois8", zois},
             {"ZOiS", nullptr},
             {"ZOiS9", nullptr},
             {"ZOiS07", nullptr},
             {"ZOiS0", nullptr},
             {"kontozapis", doc.section(MappingTable::KZ)},
             {"Kontrahent", doc.section(MappingTable::KON)}})
        EXPECT_EQ(doc.sectionByRow(QLatin1StringView(row).toString()), expected) << row;
    // The variant number becomes part of the name only for ZOiS; the journal ignores it.
    EXPECT_EQ(zois->rowName(3), QStringLiteral("ZOiS3"));
    EXPECT_EQ(doc.section(MappingTable::DZ)->rowName(3), QStringLiteral("Dziennik"));

    // The postings nest in their entry, joined by the entry's number.
    const SectionSpec* dz = doc.section(MappingTable::DZ);
    const SectionSpec* kz = doc.section(MappingTable::KZ);
    ASSERT_EQ(doc.children(*dz), std::vector<const SectionSpec*>{kz});
    EXPECT_TRUE(doc.children(*kz).empty());
    // The joining field exists in the ledger but writes no element, because in the file the
    // nesting itself shows which entry a posting belongs to. Its counterpart, the parent key, must
    // be a field of the journal.
    ASSERT_NE(kz->field(QString::fromLatin1(kz->joinField)), nullptr);
    EXPECT_STREQ(kz->field(QString::fromLatin1(kz->joinField))->element, "");
    ASSERT_NE(dz->field(QString::fromLatin1(kz->parentKey)), nullptr);

    // Ctrl: counts and sums of Float fields over the journal and the postings.
    QStringList ctrl;
    for (const DocumentControlSpec& c : doc.controls) {
        ctrl.append(QString::fromLatin1(c.element));
        const SectionSpec* s = doc.section(c.section);
        ASSERT_NE(s, nullptr) << c.element;
        // Only a sum names a field to add up, and that field must hold amounts. The other controls
        // need just their section.
        if (c.kind == ControlSum::Sum) {
            ASSERT_NE(s->field(QString::fromLatin1(c.field)), nullptr) << c.element;
            EXPECT_EQ(s->field(QString::fromLatin1(c.field))->type, FieldType::Float) << c.element;
        }
    }
    EXPECT_EQ(ctrl, (QStringList{"C_1", "C_2", "C_3", "C_4", "C_5"}));
    EXPECT_STREQ(doc.controls[3].field, "Z_4");
    EXPECT_STREQ(doc.controls[4].field, "Z_7");
}

// A workspace of the document has its boxes with their starting values, a ledger table per
// section with the section's fields, and the sections' import controls.
TEST(PdStructure, WorkspaceFollowsTheDescription)
{
    const Workspace ws(jpkKrPd());
    // The workspace refers to the description and does not copy it, so a description passed in
    // must outlive the workspace.
    EXPECT_EQ(&ws.document(), &jpkKrPd());
    for (const HeaderFieldSpec& h : jpkKrPd().header) {
        if (h.box) {
            EXPECT_EQ(ws.controlKind(headerBox(h)), h.kind) << h.element;
        }
    }
    EXPECT_EQ(ws.header(u"WariantZOiS"), QStringLiteral("7"));
    EXPECT_EQ(ws.header(u"CelZlozenia"), QStringLiteral("1"));
    EXPECT_EQ(ws.header(u"DomyslnyKodWaluty"), QStringLiteral("PLN"));
    EXPECT_EQ(ws.header(u"KodKraju"), QStringLiteral("PL"));
    EXPECT_EQ(ws.header(u"K_8"), QStringLiteral("0"));
    EXPECT_FALSE(ws.headerChecked(u"Znacznik_EST"));
    // An untouched date box has no date at all, which differs from date value 0, a real day in
    // 1899.
    EXPECT_EQ(ws.headerDate(u"RokPdDataOd"), std::nullopt);
    // One more than the 32 mapped header fields. The sections' mapping tables below likewise have
    // one row more than their fields: KON has 3 fields and 4 rows.
    EXPECT_EQ(ws.mappingTable(MappingTable::NAG).rowCount(), 33);

    const struct
    {
        MappingTable table;
        const char* ledger;
        int fields;
        const char* start;
    } expected[] = {{MappingTable::KON, "mt_KON_", 3, "[Kontrahent_Start]"},
                    {MappingTable::ZOiS, "mt_ZOiS_", 14, "[ZOiS_Start]"},
                    {MappingTable::DZ, "mt_DZ_", 12, "[Dziennik_Start]"},
                    {MappingTable::KZ, "mt_KZ_", 10, "[Konta_Start]"}};
    // Fatal, because the loop indexes the ledgers by the same position as this list.
    ASSERT_EQ(ws.ledgers().size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const auto& e = expected[i];
        const SectionSpec& s = *jpkKrPd().section(e.table);
        const LedgerTable& t = ws.ledger(e.table);
        // Access by mapping table and by position must reach the same object, so the ledgers stand
        // in the order of the list above.
        EXPECT_EQ(&t, &ws.ledgers()[i]);
        EXPECT_EQ(t.name(), QString::fromLatin1(e.ledger));
        ASSERT_EQ(t.fieldCount(), e.fields) << e.ledger;
        // Columns are matched by position, so the ledger must keep the section's field order as
        // well as its names, types and sizes.
        for (int c = 0; c < t.fieldCount(); ++c) {
            EXPECT_EQ(t.field(c).name, QString::fromLatin1(s.fields[static_cast<size_t>(c)].name));
            EXPECT_EQ(t.field(c).type, s.fields[static_cast<size_t>(c)].type);
            EXPECT_EQ(t.field(c).size, s.fields[static_cast<size_t>(c)].size);
        }
        EXPECT_EQ(ws.mappingTable(e.table).rowCount(), e.fields + 1);
        EXPECT_EQ(ws.blockText(s.mapping, BlockSetting::Start), QString::fromLatin1(e.start));
        EXPECT_TRUE(ws.blockChecked(s.mapping, BlockSetting::CommonFile));
    }
    const LedgerTable& kz = ws.ledger(MappingTable::KZ);
    // fieldIndex gives -1 for an unknown name, so these lookups need the exact field names of the
    // description.
    EXPECT_EQ(kz.field(kz.fieldIndex(QStringLiteral("Z_4"))).type, FieldType::Float);
    EXPECT_EQ(kz.field(kz.fieldIndex(QStringLiteral("Z_2"))).typeText(), QStringLiteral("String[512]"));
    const LedgerTable& dz = ws.ledger(MappingTable::DZ);
    EXPECT_EQ(dz.field(dz.fieldIndex(QStringLiteral("D_6"))).type, FieldType::Date);
}
