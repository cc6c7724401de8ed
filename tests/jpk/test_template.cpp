#include "core/documentstructure.h"
#include "jpk/jpktemplate.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include "pdschemalint.h"

#include <gtest/gtest.h>

using namespace tabulo;

namespace {

QString readData(const char* name)
{
    QFile f(QStringLiteral(TABULO_TEST_DATA "/") + QString::fromLatin1(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return QString::fromUtf8(f.readAll());
}


const QString kTns = QStringLiteral("http://jpk.mf.gov.pl/wzor/2024/09/04/09041/");
const QString kEtd = QStringLiteral("http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2022/01/05/eD/DefinicjeTypy/");

// The schema tree of JPK_KR_PD(1) in document order, written down from the schema's structure
// with each choice taken at its first branch (AdresPol, ZOiS7 for the default variant, the
// Winien side of a posting line) and every optional element present once. "etd:" marks the
// elements of the type definitions' namespace.
const QStringList kSchemaTree{
    "JPK",
    "JPK/Naglowek",
    "JPK/Naglowek/KodFormularza",
    "JPK/Naglowek/WariantFormularza",
    "JPK/Naglowek/CelZlozenia",
    "JPK/Naglowek/DataWytworzeniaJPK",
    "JPK/Naglowek/DataOd",
    "JPK/Naglowek/DataDo",
    "JPK/Naglowek/RokDataOd",
    "JPK/Naglowek/RokDataDo",
    "JPK/Naglowek/RokPdDataOd",
    "JPK/Naglowek/RokPdDataDo",
    "JPK/Naglowek/DomyslnyKodWaluty",
    "JPK/Naglowek/KodUrzedu",
    "JPK/Podmiot1",
    "JPK/Podmiot1/IdentyfikatorPodmiotu",
    "JPK/Podmiot1/IdentyfikatorPodmiotu/etd:NIP",
    "JPK/Podmiot1/IdentyfikatorPodmiotu/etd:PelnaNazwa",
    "JPK/Podmiot1/IdentyfikatorPodmiotu/etd:REGON",
    "JPK/Podmiot1/Adres",
    "JPK/Podmiot1/Adres/AdresPol",
    "JPK/Podmiot1/Adres/AdresPol/etd:KodKraju",
    "JPK/Podmiot1/Adres/AdresPol/etd:Wojewodztwo",
    "JPK/Podmiot1/Adres/AdresPol/etd:Powiat",
    "JPK/Podmiot1/Adres/AdresPol/etd:Gmina",
    "JPK/Podmiot1/Adres/AdresPol/etd:Ulica",
    "JPK/Podmiot1/Adres/AdresPol/etd:NrDomu",
    "JPK/Podmiot1/Adres/AdresPol/etd:NrLokalu",
    "JPK/Podmiot1/Adres/AdresPol/etd:Miejscowosc",
    "JPK/Podmiot1/Adres/AdresPol/etd:KodPocztowy",
    "JPK/Podmiot1/Znacznik_EST",
    "JPK/Podmiot1/Znacznik_MSSF",
    "JPK/Kontrahent",
    "JPK/Kontrahent/T_1",
    "JPK/Kontrahent/T_2",
    "JPK/Kontrahent/T_3",
    "JPK/ZOiS",
    "JPK/ZOiS/ZOiS7",
    "JPK/ZOiS/ZOiS7/S_1",
    "JPK/ZOiS/ZOiS7/S_2",
    "JPK/ZOiS/ZOiS7/S_3",
    "JPK/ZOiS/ZOiS7/S_4",
    "JPK/ZOiS/ZOiS7/S_5",
    "JPK/ZOiS/ZOiS7/S_6",
    "JPK/ZOiS/ZOiS7/S_7",
    "JPK/ZOiS/ZOiS7/S_8",
    "JPK/ZOiS/ZOiS7/S_9",
    "JPK/ZOiS/ZOiS7/S_10",
    "JPK/ZOiS/ZOiS7/S_11",
    "JPK/ZOiS/ZOiS7/S_12_1",
    "JPK/ZOiS/ZOiS7/S_12_2",
    "JPK/ZOiS/ZOiS7/S_12_3",
    "JPK/Dziennik",
    "JPK/Dziennik/D_1",
    "JPK/Dziennik/D_2",
    "JPK/Dziennik/D_3",
    "JPK/Dziennik/D_4",
    "JPK/Dziennik/D_5",
    "JPK/Dziennik/D_6",
    "JPK/Dziennik/D_7",
    "JPK/Dziennik/D_8",
    "JPK/Dziennik/D_9",
    "JPK/Dziennik/D_10",
    "JPK/Dziennik/D_11",
    "JPK/Dziennik/D_12",
    "JPK/Dziennik/KontoZapis",
    "JPK/Dziennik/KontoZapis/Z_1",
    "JPK/Dziennik/KontoZapis/Z_2",
    "JPK/Dziennik/KontoZapis/Z_3",
    "JPK/Dziennik/KontoZapis/Z_4",
    "JPK/Dziennik/KontoZapis/Z_5",
    "JPK/Dziennik/KontoZapis/Z_6",
    "JPK/Ctrl",
    "JPK/Ctrl/C_1",
    "JPK/Ctrl/C_2",
    "JPK/Ctrl/C_3",
    "JPK/Ctrl/C_4",
    "JPK/Ctrl/C_5",
    "JPK/RPD",
    "JPK/RPD/K_1",
    "JPK/RPD/K_2",
    "JPK/RPD/K_3",
    "JPK/RPD/K_4",
    "JPK/RPD/K_5",
    "JPK/RPD/K_6",
    "JPK/RPD/K_7",
    "JPK/RPD/K_8",
};

// Sample values for every element of the template that the template leaves empty.
const QHash<QString, QString> kSampleValues{
    {"CelZlozenia", "2"},
    {"DataWytworzeniaJPK", "2027-03-15T10:00:00"},
    {"DataOd", "2026-01-01"},
    {"DataDo", "2026-12-31"},
    {"RokDataOd", "2026-01-01"},
    {"RokDataDo", "2026-12-31"},
    {"RokPdDataOd", "2026-01-01"},
    {"RokPdDataDo", "2026-12-31"},
    {"DomyslnyKodWaluty", "PLN"},
    {"KodUrzedu", "1471"},
    {"NIP", "1234563218"},
    {"PelnaNazwa", "Przykładowa Spółka z o.o."},
    {"REGON", "123456789"},
    {"Wojewodztwo", "mazowieckie"},
    {"Powiat", "Warszawa"},
    {"Gmina", "Warszawa"},
    {"Ulica", "Prosta"},
    {"NrDomu", "1"},
    {"NrLokalu", "2a"},
    {"Miejscowosc", "Warszawa"},
    {"KodPocztowy", "00-001"},
    {"Znacznik_EST", "1"},
    {"Znacznik_MSSF", "1"},
    {"T_1", "K001"},
    {"T_2", "DE"},
    {"T_3", "DE123456789"},
    {"S_1", "130-01"},
    {"S_2", "Rachunek bieżący"},
    {"S_3", "130"},
    {"S_4", "1000.00"},
    {"S_5", "0.00"},
    {"S_6", "1230.00"},
    {"S_7", "0.00"},
    {"S_8", "1230.00"},
    {"S_9", "0.00"},
    {"S_10", "2230.00"},
    {"S_11", "0.00"},
    {"S_12_1", "BABIII1c1_SPKR"},
    {"S_12_2", "INNE"},
    {"S_12_3", "PD1_2"},
    {"D_1", "1/Sp/01/2026"},
    {"D_2", "Sprzedaż"},
    {"D_3", "K001"},
    {"D_4", "FV/1/2026"},
    {"D_5", "Faktura"},
    {"D_6", "2026-01-10"},
    {"D_7", "2026-01-10"},
    {"D_8", "2026-01-12"},
    {"D_9", "E Nowak"},
    {"D_10", "Sprzedaż usługi"},
    {"D_11", "1230.00"},
    {"D_12", "1234563218-20260110-0100C0898986-90"},
    {"Z_1", "1"},
    {"Z_2", "Wpływ"},
    {"Z_3", "130-01"},
    {"Z_4", "1230.00"},
    {"Z_5", "285.00"},
    {"Z_6", "EUR"},
    {"C_1", "1"},
    {"C_2", "1230.00"},
    {"C_3", "1"},
    {"C_4", "1230.00"},
    {"C_5", "0.00"},
    {"K_1", "0.00"},
    {"K_2", "0.00"},
    {"K_3", "12.50"},
    {"K_4", "0.00"},
    {"K_5", "-3.00"},
    {"K_6", "0.00"},
    {"K_7", "0.00"},
    {"K_8", "0.00"},
};

// The element paths of a document, namespace prefixes shown as "etd:" for the type definitions.
QStringList elementPaths(const QString& xml, QString* error)
{
    QStringList paths;
    QStringList open;
    QXmlStreamReader r(xml);
    while (!r.atEnd()) {
        if (r.readNext() == QXmlStreamReader::StartElement) {
            const QString ns = r.namespaceUri().toString();
            QString name = r.name().toString();
            if (ns == kEtd)
                name.prepend(QStringLiteral("etd:"));
            else if (ns != kTns)
                name.prepend(QStringLiteral("{") + ns + QStringLiteral("}"));
            open.append(name);
            paths.append(open.join(u'/'));
        } else if (r.isEndElement()) {
            open.removeLast();
        }
    }
    if (r.hasError())
        *error = r.errorString();
    return paths;
}

// Fills every empty element of the template with its sample value; names those it has none for.
QString fillTemplate(QString xml, QStringList* unfilled)
{
    static const QRegularExpression empty(QStringLiteral(R"(<((?:etd:)?(\w+))></\1>)"));
    QString out;
    qsizetype last = 0;
    for (auto it = empty.globalMatch(xml); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += xml.mid(last, m.capturedStart() - last);
        const QString name = m.captured(2);
        if (!kSampleValues.contains(name))
            unfilled->append(name);
        out += u'<' + m.captured(1) + u'>' + kSampleValues.value(name) + QStringLiteral("</") + m.captured(1) + u'>';
        last = m.capturedEnd();
    }
    return out + xml.mid(last);
}

using tabulo::testing::Lint;
using tabulo::testing::xmllint;

bool writeText(const QString& path, const QString& text)
{
    QFile f(path);
    const QByteArray bytes = text.toUtf8();
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

// The template made from the description is the long-standing built-in template, byte for byte.
TEST(Template, Kr1IsTheBuiltInOne)
{
    EXPECT_EQ(jpk::templateText().toStdString(), readData("jpk/Memo_JPK.xml").toStdString());
}


// The template holds the schema's tree: every element in its place and order, one row of each
// section with the postings inside their journal entry, Ctrl and RPD after them.
TEST(Template, PdFollowsTheSchemaTree)
{
    QString error;
    const QStringList paths = elementPaths(jpk::templateText(jpkKrPd()), &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(paths, kSchemaTree);
    EXPECT_TRUE(jpk::templateText(jpkKrPd()).startsWith(QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>)")));
}

// With values in its empty elements the template is a valid JPK_KR_PD(1) document; as it is, it
// is not (so the check below does look at the values).
TEST(Template, PdFilledValidates)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xmllint")).isEmpty())
        GTEST_SKIP() << "xmllint is not installed: the schema check cannot run";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    QStringList unfilled;
    const QString filled = fillTemplate(jpk::templateText(jpkKrPd()), &unfilled);
    EXPECT_TRUE(unfilled.isEmpty()) << unfilled.join(u' ').toStdString();
    const QString file = dir.filePath(QStringLiteral("filled.xml"));
    ASSERT_TRUE(writeText(file, filled));
    EXPECT_PD_SCHEMA_VALID(file);

    const QString bare = dir.filePath(QStringLiteral("bare.xml"));
    ASSERT_TRUE(writeText(bare, jpk::templateText(jpkKrPd())));
    EXPECT_FALSE(xmllint(bare).valid);
}