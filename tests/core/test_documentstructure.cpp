#include "core/documentstructure.h"
#include "core/workspace.h"

#include <QSet>
#include <algorithm>
#include <gtest/gtest.h>

using namespace tabulo;

// The facts the layers look up agree with one another: one box per header field, one section
// per ledger mapping table, control sums over Float fields of their own section, and default
// mapping rows numbered 1..n without a gap.
TEST(DocumentStructure, DescriptionIsConsistent)
{
    const DocumentSpec& doc = jpkKr1();
    QSet<QString> boxes;
    QList<int> rows;
    for (const HeaderFieldSpec& h : doc.header) {
        if (h.box) {
            EXPECT_FALSE(boxes.contains(headerBox(h))) << h.element;
            boxes.insert(headerBox(h));
            EXPECT_EQ(doc.headerByElement(h.elementName().toUpper(), Qt::CaseInsensitive), &h) << h.element;
        }
        if (h.mappingRow)
            rows.append(h.mappingRow);
    }
    std::sort(rows.begin(), rows.end());
    for (int i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i], i + 1);

    for (const SectionSpec& s : doc.sections) {
        EXPECT_EQ(doc.section(s.mapping), &s);
        EXPECT_EQ(doc.sectionByRow(QString::fromLatin1(s.rowElement).toLower()), &s);
        EXPECT_EQ(QString::fromLatin1(doc.mappingTable(s.mapping).key), s.keyName());
        for (const ControlSpec& c : s.controls) {
            if (c.kind != ControlSum::Sum)
                continue;
            const FieldSpec* f = s.field(QString::fromLatin1(c.field));
            ASSERT_NE(f, nullptr) << c.element;
            EXPECT_EQ(f->type, FieldType::Float) << c.element;
        }
    }
    EXPECT_EQ(doc.section(MappingTable::NAG), nullptr);
    EXPECT_EQ(doc.section(MappingTable::DEF), nullptr);
}

// A new workspace is made from the description: a box per header field with its starting
// value, a ledger table per section, the section's import controls.
TEST(DocumentStructure, WorkspaceFollowsTheDescription)
{
    const Workspace ws;
    for (const HeaderFieldSpec& h : jpkKr1().header)
        if (h.box) {
            EXPECT_EQ(ws.controlKind(headerBox(h)), h.kind) << h.element;
        }
    EXPECT_EQ(ws.header(u"DomyslnyKodWaluty"), QStringLiteral("PLN"));
    ASSERT_EQ(ws.ledgers().size(), jpkKr1().sections.size());
    for (const SectionSpec& s : jpkKr1().sections) {
        const LedgerTable& t = ws.ledger(s.mapping);
        EXPECT_EQ(t.name(), QStringLiteral("mt_%1_").arg(s.keyName()));
        ASSERT_EQ(t.fieldCount(), static_cast<int>(s.fields.size()));
        EXPECT_EQ(t.field(0).name, QString::fromLatin1(s.fields[0].name));
        EXPECT_EQ(ws.blockText(s.mapping, BlockSetting::Start), QString::fromLatin1(s.startMarker));
        EXPECT_TRUE(ws.blockChecked(s.mapping, BlockSetting::CommonFile));
    }
}

// The window's tabs, made from the sections, stand in their designed order.
TEST(DocumentStructure, TabsInTheirDesignedOrder)
{
    const QStringList designed{"ts_Naglowek",     "ts_ZOiS",     "ts_Dziennik", "ts_KontoZapis",
                               "ts_Konfigurator", "ts_imp_ZOiS", "ts_imp_DZ",   "ts_XML",
                               "ts_Imp_KZ",       "ts_Config",   "ts_Help"};
    EXPECT_EQ(pageNames(), designed);
}
