/*
 * Checks how WczytajXML turns a document and the typed inputs into three results: the block
 * element, its namespace and the schema reference. A table drives the first test: a document is
 * written to disk, the inputs of a new WalidatorXML are filled, WczytajXML runs, and xsdNode and
 * inputs are compared with the expected columns. The inputs are both source and target, so they
 * must be set before the call and read after it. The second test feeds the two string cutters
 * directly.
 */
#include "schema/validator.h"
#include "testutil.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tabulo;
using namespace tabulo::schema;
using namespace tabulo::schema::test;

namespace {

#define XSI "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "

// Where the reference found does not end in .xsd, in either case, schemat.xsd is joined to it
// without a separator: urn:d gives urn:dschemat.xsd. With no reference and no namespace the schema
// stays empty.
TEST(Preparation, DerivesBlockNamespaceAndSchema)
{
    struct Case
    {
        const char* name;
        const char* xml;
        // True drops what was typed: a bare Dokument with urn:typed and t.xsd typed ends with both
        // empty. False starts from the typed values, and a namespace or schema location in the
        // document still replaces them.
        bool getFromXml;
        // Decides between wrapper and inner block: for a Dokument in urn:d inside a Wrap in urn:w,
        // false selects Dokument and urn:dschemat.xsd, true selects Wrap and urn:wschemat.xsd.
        bool noDek;
        const char* typedNs;
        const char* typedSchema;
        const char* block;
        const char* ns;
        // A block's location is cut back from its extension to the nearest character outside the
        // accepted set: of b_1.XSD with a fragment behind it just 1.XSD is left, since the
        // underscore ends the run and the fragment comes after the extension.
        const char* schema;
    } cases[] = {
        {"root schemaLocation pair", "<Deklaracja xmlns=\"urn:a\" " XSI "xsi:schemaLocation=\"urn:a http://x/a.xsd\"/>",
         true, false, "", "", "Deklaracja", "urn:a", "http://x/a.xsd"},
        {"pair split by several blanks", "<Deklaracja " XSI "xsi:schemaLocation=\"urn:a \n  http://x/a.xsd\"/>", true,
         false, "", "", "Deklaracja", "", "http://x/a.xsd"},
        {"root noNamespaceSchemaLocation", "<JPK " XSI "xsi:noNamespaceSchemaLocation=\"loc.xsd\"/>", true, false, "",
         "", "JPK", "", "loc.xsd"},
        {"doctype system id comes first", "<!DOCTYPE JPK SYSTEM \"http://127.0.0.1/x.dtd\"><JPK " XSI
                                          "xsi:noNamespaceSchemaLocation=\"loc.xsd\"/>",
         true, false, "", "", "JPK", "", "http://127.0.0.1/x.dtdschemat.xsd"},
        {"block schemaLocation cut to its location",
         "<Wrap><Dokument " XSI "xsi:schemaLocation=\"urn:b  http://host/dir/b.xsd\"/></Wrap>", true, false, "", "",
         "Dokument", "", "http://host/dir/b.xsd"},
        {"location cut at a character outside the set",
         "<Wrap><Dokument " XSI "xsi:schemaLocation=\"urn:b http://host/my-dir/b_1.XSD#frag\"/></Wrap>", true, false,
         "", "", "Dokument", "", "1.XSD"},
        {"schemaLocation without .xsd", "<Wrap><Wniosek " XSI "xsi:schemaLocation=\"urn:b http://host/b/\"/></Wrap>",
         true, false, "", "", "Wniosek", "", "http://host/b/schemat.xsd"},
        {"xmlns:tns", "<Wniosek xmlns:tns=\"http://tns/\"/>", true, false, "", "", "Wniosek", "", "http://tns/schemat.xsd"},
        {"noNamespaceSchemaLocation before tns",
         "<Wrap><Wniosek xmlns:tns=\"http://tns/\" " XSI "xsi:noNamespaceSchemaLocation=\"w.xsd\"/></Wrap>", true, false,
         "", "", "Wniosek", "", "w.xsd"},
        {"namespace plus schemat.xsd", "<JPK xmlns=\"http://jpk.mf.gov.pl/wzor/2016/03/09/03091/\"/>", true, false, "",
         "", "JPK", "http://jpk.mf.gov.pl/wzor/2016/03/09/03091/",
         "http://jpk.mf.gov.pl/wzor/2016/03/09/03091/schemat.xsd"},
        {"upper-case extension kept", "<JPK " XSI "xsi:noNamespaceSchemaLocation=\"http://h/S.XSD\"/>", true, false, "",
         "", "JPK", "", "http://h/S.XSD"},
        {"block inside a wrapper", "<Wrap xmlns=\"urn:w\"><Dokument xmlns=\"urn:d\"/></Wrap>", true, false, "", "",
         "Dokument", "urn:d", "urn:dschemat.xsd"},
        {"chb_noDek takes the wrapper", "<Wrap xmlns=\"urn:w\"><Dokument xmlns=\"urn:d\"/></Wrap>", true, true, "", "",
         "Wrap", "urn:w", "urn:wschemat.xsd"},
        {"prefixed block name", "<etd:Deklaracja xmlns:etd=\"urn:etd\"/>", true, false, "", "", "etd:Deklaracja",
         "urn:etd", "urn:etdschemat.xsd"},
        {"Deklaracja deep wins over JPK at the root", "<JPK xmlns=\"urn:j\"><a><Deklaracja xmlns=\"urn:d\"/></a></JPK>",
         true, false, "", "", "Deklaracja", "urn:d", "urn:dschemat.xsd"},
        {"earlier name later in the document wins",
         "<Wrap><Wniosek xmlns=\"urn:w\"/><ZgloszenieNIP xmlns=\"urn:z\"/></Wrap>", true, false, "", "",
         "ZgloszenieNIP", "urn:z", "urn:zschemat.xsd"},
        {"typed inputs kept without hints", "<Dokument/>", false, false, "urn:typed", "t.xsd", "Dokument", "urn:typed",
         "t.xsd"},
        {"block namespace replaces a typed one", "<Dokument xmlns=\"urn:doc\"/>", false, false, "urn:typed", "t.xsd",
         "Dokument", "urn:doc", "t.xsd"},
        {"declared reference replaces a typed schema", "<JPK " XSI "xsi:noNamespaceSchemaLocation=\"d.xsd\"/>", false,
         false, "", "t.xsd", "JPK", "", "d.xsd"},
        {"getFromXml clears typed inputs", "<Dokument/>", true, false, "urn:typed", "t.xsd", "Dokument", "", ""},
        {"typed schema without extension", "<Dokument/>", false, false, "", "http://h/s", "Dokument", "",
         "http://h/sschemat.xsd"},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingPrompter prompter;
        WalidatorXML w(prompter, ValidationOptions());
        w.inputs.xmlFile = writeFile(dir.filePath(QStringLiteral("d.xml")), c.xml);
        w.inputs.getFromXml = c.getFromXml;
        w.inputs.noDek = c.noDek;
        w.inputs.nameSpace = QString::fromUtf8(c.typedNs);
        w.inputs.schemaXsd = QString::fromUtf8(c.typedSchema);
        // ASSERT leaves the whole test when loading fails, so the cases after it do not run; the
        // EXPECT lines below let the loop go on.
        ASSERT_TRUE(w.WczytajXML()) << prompter.last().toStdString();
        EXPECT_TRUE(prompter.entries.empty());
        EXPECT_EQ(w.xsdNode.qualifiedName, QString::fromUtf8(c.block));
        EXPECT_EQ(w.inputs.nameSpace, QString::fromUtf8(c.ns));
        EXPECT_EQ(w.inputs.schemaXsd, QString::fromUtf8(c.schema));
        // The preparation leaves the stage to the method that called it.
        EXPECT_EQ(w.stage, ValidationStage::ReadingXml);
    }
}

TEST(Preparation, LocationAndReferenceRules)
{
    EXPECT_EQ(locationFromSchemaLocation(QStringLiteral("urn:a http://h/a.xsd")), QStringLiteral("http://h/a.xsd"));
    EXPECT_EQ(locationFromSchemaLocation(QStringLiteral("http://h/a.xsd")), QStringLiteral("http://h/a.xsd"));
    // Just the second item counts: the text up to the first blank goes, and so does everything
    // from the next blank on.
    EXPECT_EQ(locationFromSchemaLocation(QStringLiteral("x y.xsd z.xsd")), QStringLiteral("y.xsd"));
    EXPECT_EQ(locationFromSchemaLocation(QStringLiteral(" a.xsd")), QStringLiteral("a.xsd"));
    // A run of mixed blanks, here a tab and two spaces, counts as one separator.
    EXPECT_EQ(cutDeclaredReference(QStringLiteral("ns\t  loc.xsd")), QStringLiteral("loc.xsd"));
    EXPECT_EQ(cutDeclaredReference(QStringLiteral("loc.xsd")), QStringLiteral("loc.xsd"));
}

} // namespace
