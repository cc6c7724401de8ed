#include "jpktestutil.h"

#include "xml/piecereader.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace tabulo;
using namespace tabulo::xml;
using namespace tabulo::jpktest;

namespace {

// Takes the elements named "r", and records what it was given.
struct Taker : PieceHandler
{
    std::vector<std::string> taken, offered;
    std::vector<std::uint64_t> ends;
    bool child(pugi::xml_node node, std::uint64_t) override
    {
        offered.push_back(node.type() == pugi::node_element ? node.name() : "#");
        if (std::string_view(node.name()) != "r")
            return false;
        taken.push_back(node.child_value());
        return true;
    }
    void pieceRead(std::uint64_t end, std::uint64_t) override { ends.push_back(end); }
};

std::string names(pugi::xml_node parent)
{
    std::string s;
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
        s += (c.type() == pugi::node_element ? c.name() : c.type() == pugi::node_pi ? "?" : "#") + std::string(" ");
    return s;
}

} // namespace

// The children of the document element reach the handler in their order, across the pieces of
// a file larger than one; what it does not take stays in the document, comments aside, with the
// document element's attributes and what follows it.
TEST(PieceReader, ChildrenGoToTheHandlerTheRestStaysInTheDocument)
{
    QTemporaryDir dir;
    std::string xml = "<?xml version=\"1.0\"?>\n<JPK a=\"1\">\n  <Naglowek><b>x</b></Naglowek>\n";
    const int rows = 700'000; // about 11 MiB: pieces of 4 MiB
    for (int i = 0; i < rows; ++i)
        xml += "  <r>" + std::to_string(i) + "</r>\n" + (i == 7 ? "  <!-- c --><?p x?>\n" : "");
    xml += "  <Ctrl/>\n</JPK>\n<!-- end -->\n";
    ASSERT_GT(xml.size(), 2 * PieceReader::kPiece);
    const QString path = dir.filePath(QStringLiteral("in.xml"));
    ASSERT_TRUE(writeAll(path, QByteArray::fromStdString(xml)));

    Taker taker;
    PieceReader reader(path, taker);
    ASSERT_EQ(reader.read(), QString());
    ASSERT_EQ(taker.taken.size(), size_t(rows));
    EXPECT_EQ(taker.taken[0], "0");
    EXPECT_EQ(taker.taken[rows - 1], std::to_string(rows - 1));
    EXPECT_GE(taker.ends.size(), 2u);
    EXPECT_EQ(taker.ends.back(), xml.find("</JPK>"));
    const pugi::xml_node root = reader.document().document_element();
    EXPECT_STREQ(root.attribute("a").value(), "1");
    EXPECT_EQ(names(root), "Naglowek ? Ctrl ");
    EXPECT_STREQ(root.child("Naglowek").child_value("b"), "x");
    EXPECT_EQ(names(reader.document()), "JPK # ");
}

// A fault names the file and its line, wherever the pieces were cut.
TEST(PieceReader, FaultsNameTheFileAndTheLine)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("in.xml"));
    const struct
    {
        std::string text;
        const char* fault;
    } cases[] = {
        {"<JPK>\n<r>1</r>\n<r>2</q>\n</JPK>", "Start-end tags mismatch (plik %1, wiersz 3)"},
        {"<JPK>\n<r>1</r>\n</JPK>\n\n<r>", "Start-end tags mismatch (plik %1, wiersz 5)"},
        {"<JPK>\n<r>1</r>\n<r>2</q\n\n\n>\n</JPK>", "Start-end tags mismatch (plik %1, wiersz 3)"},
        {"\n\nbinary", "No document element found (plik %1, wiersz 3)"},
        {"<JPK>\n&bad;</JPK>", "Odwołanie do nieznanej encji \"&bad;\" (wiersz 2)"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(writeAll(path, QByteArray::fromStdString(c.text)));
        Taker taker;
        PieceReader reader(path, taker);
        EXPECT_EQ(reader.read().toStdString(), QString::fromUtf8(c.fault).replace(QStringLiteral("%1"), QDir::toNativeSeparators(path)).toStdString());
    }
}
