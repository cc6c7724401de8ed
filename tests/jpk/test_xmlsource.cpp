#include "jpktestutil.h"

#include "xml/xmlsource.h"

#include "core/codepage.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tabulo;
using namespace tabulo::xml;
using namespace tabulo::jpktest;

namespace {

// Everything a source gives, read window by window, each window dropped when read.
QByteArray readThrough(XmlSource& source)
{
    QByteArray all;
    const std::uint64_t start = source.base();
    for (;;) {
        EXPECT_EQ(source.base() - start, static_cast<std::uint64_t>(all.size()));
        all.append(source.data(), static_cast<qsizetype>(source.length()));
        if (source.atEnd())
            return all;
        if (!source.advance(source.length()))
            return "read error";
    }
}

} // namespace

// The text comes as UTF-8 whatever the file is in: UTF-16 is known by its byte-order mark or
// by its first markup, an 8-bit code page by its declaration.
TEST(XmlSource, TextInOtherEncodingsComesAsUtf8)
{
    QTemporaryDir dir;
    const QString text = QStringLiteral("<JPK>Łódź €</JPK>");
    const QByteArray utf8 = text.toUtf8();
    const QByteArray declared1250 = "<?xml version=\"1.0\" encoding=\"windows-1250\"?>";
    const QByteArray declaredLatin2 = "<?xml version='1.0' encoding='ISO-8859-2'?>";
    const struct
    {
        const char* what;
        QByteArray file;
        QByteArray text;
    } cases[] = {
        {"UTF-8", utf8, utf8},
        {"UTF-8 with its mark, kept", "\xEF\xBB\xBF" + utf8, "\xEF\xBB\xBF" + utf8},
        {"UTF-8 declared, bytes as they are", "<?xml encoding=\"UTF-8\"?><a>\xB3</a>", "<?xml encoding=\"UTF-8\"?><a>\xB3</a>"},
        {"UTF-16LE with its mark", bomFor(TextEncoding::Utf16LE) + encodeText(text, TextEncoding::Utf16LE), utf8},
        {"UTF-16BE with its mark", bomFor(TextEncoding::Utf16BE) + encodeText(text, TextEncoding::Utf16BE), utf8},
        {"UTF-16LE without", encodeText(text, TextEncoding::Utf16LE), utf8},
        {"UTF-16BE without, after blanks", encodeText(QStringLiteral(" \r\n") + text, TextEncoding::Utf16BE), " \r\n" + utf8},
        {"Windows-1250 declared", declared1250 + cp1250::encode(u"<a>Łódź</a>"), declared1250 + QStringLiteral("<a>Łódź</a>").toUtf8()},
        {"ISO-8859-2 declared", declaredLatin2 + "<a>\xA3\xF3\x64\xBC</a>", declaredLatin2 + QStringLiteral("<a>Łódź</a>").toUtf8()},
        {"zeros are no UTF-16", QByteArray(8, '\0'), QByteArray(8, '\0')},
    };
    for (const auto& c : cases) {
        const QString path = dir.filePath(QStringLiteral("in.xml"));
        ASSERT_TRUE(writeAll(path, c.file));
        XmlSource source(path);
        ASSERT_TRUE(source.open(size_t(1) << 20, 80)) << c.what;
        EXPECT_EQ(source.size(), static_cast<std::uint64_t>(c.text.size())) << c.what;
        EXPECT_EQ(readThrough(source), c.text) << c.what;
    }
}

// The window is no larger than the file needs, slides over what is done and grows when what
// must be kept fills it; the decoded text streams through it as the file does.
TEST(XmlSource, WindowSlidesAndGrows)
{
    QTemporaryDir dir;
    QByteArray bytes;
    for (int i = 0; bytes.size() < 20000; ++i)
        bytes += "<r>" + QByteArray::number(i) + "</r>\n";
    const QString path = dir.filePath(QStringLiteral("big.xml"));
    ASSERT_TRUE(writeAll(path, bytes));

    XmlSource small(path);
    ASSERT_TRUE(small.open(size_t(16) << 20, 80));
    EXPECT_EQ(small.capacity(), static_cast<size_t>(bytes.size()) + 80);
    EXPECT_TRUE(small.atEnd());

    XmlSource source(path);
    ASSERT_TRUE(source.open(4096, 80));
    ASSERT_EQ(source.capacity(), 4096u);
    EXPECT_EQ(source.length(), 4096u);
    EXPECT_FALSE(source.atEnd());
    ASSERT_TRUE(source.advance(1000)); // the rest moves to the front and the window fills again
    EXPECT_EQ(source.base(), 1000u);
    EXPECT_EQ(QByteArray(source.data(), 4096), bytes.mid(1000, 4096));
    ASSERT_TRUE(source.advance(0)); // nothing done: twice the room
    EXPECT_EQ(source.capacity(), 8192u);
    EXPECT_EQ(QByteArray(source.data(), static_cast<qsizetype>(source.length())), bytes.mid(1000, 8192));
    EXPECT_EQ(readThrough(source), bytes.mid(1000));

    // UTF-16 through a window smaller than its text.
    const QString text = QString::fromUtf8(bytes);
    ASSERT_TRUE(writeAll(path, bomFor(TextEncoding::Utf16LE) + encodeText(text, TextEncoding::Utf16LE)));
    XmlSource utf16(path);
    ASSERT_TRUE(utf16.open(4096, 80));
    EXPECT_EQ(readThrough(utf16), bytes);
}

// A text in another encoding is decoded whole, unless its start is already no XML: zeros behind
// a byte-order mark cost the first window only.
TEST(XmlSource, TextRefusedAtItsStartIsNotReadOn)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("zeros.xml"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bomFor(TextEncoding::Utf16LE)), 2);
        ASSERT_TRUE(f.resize(qint64(64) << 20));
    }
    XmlSource source(path);
    ASSERT_TRUE(source.open(4096, 80));
    EXPECT_LT(source.size(), 4096u);
    EXPECT_EQ(readThrough(source), QByteArray(2047, '\0'));
}

TEST(XmlSource, FileThatCannotBeOpenedSaysWhy)
{
    XmlSource source(QStringLiteral("/nonexistent/in.xml"));
    EXPECT_FALSE(source.open(4096, 80));
    EXPECT_FALSE(source.error().isEmpty());
}
