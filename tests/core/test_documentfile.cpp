// The document type of a file, told by its document element's namespace from its first bytes.
#include "core/documentfile.h"

#include <QTemporaryDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace tabulo;

namespace {

const char* kKr1 = "http://jpk.mf.gov.pl/wzor/2016/03/09/03091/";
const char* kPd = "http://jpk.mf.gov.pl/wzor/2024/09/04/09041/";

// Widens each byte to a little-endian UTF-16 unit by adding a zero high byte, so '<' becomes 3C
// 00. This holds for ASCII input only; other bytes would need a real conversion.
QByteArray utf16le(const QByteArray& ascii)
{
    QByteArray out("\xFF\xFE", 2);
    for (const char c : ascii) {
        out.append(c);
        out.append('\0');
    }
    return out;
}

} // namespace

TEST(DocumentFile, RootNamespaceAfterAnyProlog)
{
    const QByteArray pd(kPd);
    const struct
    {
        const char* name;
        QByteArray text;
        // Empty where no namespace may be reported. QString compares null and empty as equal, so
        // either result passes.
        QByteArray uri;
    } cases[] = {
        {"plain", "<JPK xmlns=\"" + pd + "\">", pd},
        {"declaration, comment, blanks", "<?xml version=\"1.0\"?>\n<!-- <JPK xmlns=\"x\"> -->\n  <JPK xmlns=\"" + pd + "\"/>", pd},
        {"UTF-8 mark", "\xEF\xBB\xBF<JPK xmlns='" + pd + "'>", pd},
        {"document type with a subset", "<!DOCTYPE JPK [<!ENTITY a \"<b>\">]><JPK xmlns=\"" + pd + "\">", pd},
        {"prefixed root takes its prefix's",
         "<tns:JPK xmlns=\"other\" xmlns:etd=\"e\"\n  xmlns:tns = \"" + pd + "\" a=\"1\">", pd},
        {"prefixed root, prefix undeclared", "<tns:JPK xmlns=\"" + pd + "\">", ""},
        {"later xmlns of a child is not the root's", "<JPK a=\"1\"><x xmlns=\"" + pd + "\"/>", ""},
        {"no namespace", "<JPK>", ""},
        {"cut in the start tag", "<JPK xmlns=\"" + pd, ""},
        {"no markup", "Konto;Kwota", ""},
        {"empty", "", ""},
        {"UTF-16 with its mark", utf16le("<?xml version=\"1.0\" encoding=\"UTF-16\"?><JPK xmlns=\"" + pd + "\">"), pd},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rootNamespace(c.text), QString::fromLatin1(c.uri)) << c.name;
}

TEST(DocumentFile, NamespaceNamesTheDocumentType)
{
    // The addresses are compared, so the lookup must give the very object that jpkKr1() refers to,
    // not a copy of it.
    EXPECT_EQ(documentOfNamespace(QString::fromLatin1(kKr1)), &jpkKr1());
    EXPECT_EQ(documentOfNamespace(QString::fromLatin1(kPd)), &jpkKrPd());
    // The entity's namespaces are no document's.
    EXPECT_EQ(documentOfNamespace(QStringLiteral("http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2022/01/05/eD/DefinicjeTypy/")),
              nullptr);
    // A null name gives nullptr, like an unknown one.
    EXPECT_EQ(documentOfNamespace(QString()), nullptr);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString big = dir.filePath(QStringLiteral("big.xml"));
    {
        // Only the start is read: what follows the start tag does not matter.
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The QByteArray on the left makes + join the bytes; two plain char pointers cannot be
        // added.
        f.write(QByteArray("<?xml version=\"1.0\" encoding=\"Windows-1250\"?>\n<JPK xmlns=\"") + kKr1 + "\">");
        // One mebibyte of text with no closing tag: a reader that insisted on a well-formed
        // document would fail here.
        f.write(QByteArray(1 << 20, 'x'));
    }
    // The block above has closed the file by now, so its buffered bytes are written out before it
    // is read.
    EXPECT_EQ(documentOfFile(big), &jpkKr1());
    EXPECT_EQ(documentOfFile(QStringLiteral(TABULO_SHARED_DIR "/samples/jpk_kr_pd/schema_probe.xml")), &jpkKrPd());
    // Nothing creates this file: one that cannot be opened gives nullptr, the same answer as for
    // an unknown namespace.
    EXPECT_EQ(documentOfFile(dir.filePath(QStringLiteral("missing.xml"))), nullptr);
}
