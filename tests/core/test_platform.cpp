/*
 * Checks the platform layer by its visible results: console bytes joined into characters, code
 * page tables, file identity and stamps, mapped pages and the preparation of programs to run. The
 * tests share no state; they make their own decoder, temporary folder or QProcess. No program is
 * started here: prepareProgram fills in a QProcess, and the test reads program and arguments back
 * from it. An empty string from prepareProgram means it accepted the program, and from
 * specialFileKind that it has no special kind to report.
 */
#include "core/codepage.h"
#include "core/platform.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tabulo;

// A console gets whole characters whatever the pieces the bytes arrive in.
TEST(Platform, Utf8PiecesGiveWholeCharacters)
{
    const QByteArray text = QStringLiteral("Zażółć gęślą jaźń \U0001F600 €").toUtf8();
    // A cut inside a character of 2, 3 or 4 bytes leaves an unfinished head in pieces, which the
    // second feed has to complete. The first and the last cut feed an empty piece, which must
    // change nothing.
    for (qsizetype cut = 0; cut <= text.size(); ++cut) {
        platform::Utf8Pieces pieces;
        const QString first = pieces.feed(text.constData(), static_cast<std::size_t>(cut));
        const QString rest = pieces.feed(text.constData() + cut, static_cast<std::size_t>(text.size() - cut));
        EXPECT_EQ(first + rest, QString::fromUtf8(text)) << cut;
        // A replacement character here would mean that the unfinished head was decoded at once
        // instead of being kept.
        EXPECT_FALSE(first.contains(QChar::ReplacementCharacter)) << cut;
    }
    // Bytes that start no character are not held back.
    platform::Utf8Pieces pieces;
    EXPECT_EQ(pieces.feed("a\xff", 2), QStringLiteral("a\uFFFD"));
    // 0x80 can only continue a character. Replacing it at once also shows that the 0xFF fed before
    // left nothing waiting.
    EXPECT_EQ(pieces.feed("\x80", 1), QStringLiteral("\uFFFD"));
}

// The Polish letters of both code pages, whichever system converts them.
TEST(Platform, CodePageTablesHoldThePolishLetters)
{
    const std::array<char16_t, 256> cp1250 = platform::codePageTable(1250);
    const std::array<char16_t, 256> cp852 = platform::codePageTable(852);
    const QString letters = QStringLiteral("ĄąĆćĘęŁłŃńÓóŚśŹźŻż");
    // Both arrays follow the order of letters: Ą is 0xA5 in 1250 and 0xA4 in 852, where 0xA5 is ą.
    // A letter added to the string needs a byte at the same place in each array, since the loop
    // runs to letters.size().
    const unsigned char in1250[] = {0xA5, 0xB9, 0xC6, 0xE6, 0xCA, 0xEA, 0xA3, 0xB3, 0xD1,
                                    0xF1, 0xD3, 0xF3, 0x8C, 0x9C, 0x8F, 0x9F, 0xAF, 0xBF};
    const unsigned char in852[] = {0xA4, 0xA5, 0x8F, 0x86, 0xA8, 0xA9, 0x9D, 0x88, 0xE3,
                                   0xE4, 0xE0, 0xA2, 0x97, 0x98, 0x8D, 0xAB, 0xBD, 0xBE};
    for (qsizetype i = 0; i < letters.size(); ++i) {
        EXPECT_EQ(cp1250[in1250[i]], letters.at(i).unicode()) << i;
        EXPECT_EQ(cp852[in852[i]], letters.at(i).unicode()) << i;
    }
    EXPECT_EQ(cp1250[0x80], u'€');
    EXPECT_EQ(cp852[0xFE], u'■');

    // A DOS text becomes the Windows-1250 bytes of the same text; one that does not fit stays.
    QByteArray dos = cp852::encode(letters);
    ASSERT_TRUE(cp852::to1250(dos));
    EXPECT_EQ(dos, cp1250::encode(letters));
    QByteArray box("\xC9\xCD", 2); // ╔═
    EXPECT_FALSE(cp852::to1250(box));
    // The refused conversion works in place, so both bytes must still read as the same box
    // characters in code page 852.
    EXPECT_EQ(cp852::decode(std::string_view(box.constData(), 2)), QStringLiteral("╔═"));
}

TEST(Platform, FilesKnownByIdentityKindAndStamp)
{
    QTemporaryDir dir;
    const QString a = dir.filePath("a.txt"), b = dir.filePath("b.txt");
    QFile fa(a), fb(b);
    ASSERT_TRUE(fa.open(QIODevice::ReadWrite));
    ASSERT_TRUE(fb.open(QIODevice::WriteOnly));
    fa.write("abc");
    // QFile buffers what it writes, and the stamp is taken from the handle beneath that buffer.
    // Without the flush the size could still be 0 instead of 3.
    fa.flush();

    bool named = false;
    const platform::FileIdentity open = platform::openFileIdentity(fa.handle(), &named);
    ASSERT_TRUE(open.valid);
    EXPECT_TRUE(named);
    EXPECT_EQ(platform::fileIdentity(a), open);
    // The same file under another spelling of its path: the identity must not depend on the text
    // of the path.
    EXPECT_EQ(platform::fileIdentity(QDir(dir.path()).filePath("./a.txt")), open);
    EXPECT_NE(platform::fileIdentity(b), open);
    EXPECT_FALSE(platform::fileIdentity(dir.filePath("none")).valid);

    const std::optional<platform::FileStamp> before = platform::openFileStamp(fa.handle());
    ASSERT_TRUE(before);
    EXPECT_EQ(before->size, 3);
    fa.write("de");
    fa.flush();
    EXPECT_EQ(platform::openFileStamp(fa.handle())->size, 5);

    EXPECT_EQ(platform::specialFileKind(a), QString());
    // A missing path gets the same empty answer as a regular file, so an empty kind does not prove
    // that the file exists.
    EXPECT_EQ(platform::specialFileKind(dir.filePath("none")), QString());
    EXPECT_EQ(platform::specialFileKind(dir.path()), QStringLiteral("folder"));
    EXPECT_EQ(platform::specialFileKind(QProcess::nullDevice()), QStringLiteral("urządzenie"));
}

TEST(Platform, MappedPagesAreZeroedAndWritable)
{
    for (const bool huge : {false, true}) {
        const std::size_t length = 2 * platform::kHugePage;
        char* block = platform::mapPages(length, huge, platform::kHugePage);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block[0], 0);
        EXPECT_EQ(block[length - 1], 0);
        block[0] = 'a';
        block[length - 1] = 'z';
        EXPECT_EQ(block[0] + block[length - 1], 'a' + 'z');
        platform::unmapPages(block, length);
    }
}

// A batch file is read once more by cmd.exe: a value that would change its line is refused.
TEST(Platform, ProgramArgumentsReachTheProgramUnchanged)
{
    const QStringList plain{QStringLiteral("-od:2024-01-01"), QStringLiteral("C:\\Biuro Rachunkowe\\wymiana.txt")};
    QProcess exe;
    EXPECT_EQ(platform::prepareProgram(exe, QStringLiteral("C:/Programy/fk.exe"), plain), QString());
    EXPECT_EQ(exe.program(), QStringLiteral("C:/Programy/fk.exe"));
    EXPECT_EQ(exe.arguments(), plain);

#ifdef Q_OS_WIN
    QProcess batch;
    EXPECT_EQ(platform::prepareProgram(batch, QStringLiteral("C:/Programy/eksport.cmd"), plain), QString());
    EXPECT_TRUE(batch.program().endsWith(QStringLiteral("\\System32\\cmd.exe"), Qt::CaseInsensitive));
    // With /s, cmd.exe drops the first and the last quote after /c, so the outer pair keeps the
    // inner quotes in place. Without it the path and the argument with a space would fall apart.
    // The slashes of the batch path have become backslashes.
    EXPECT_EQ(batch.nativeArguments(), QStringLiteral("/d /s /c \"\"C:\\Programy\\eksport.cmd\" \"-od:2024-01-01\" "
                                                      "\"C:\\Biuro Rachunkowe\\wymiana.txt\"\""));
    for (const QString& value : {QStringLiteral("a&b"), QStringLiteral("100%"), QStringLiteral("x\"y"),
                                 QStringLiteral("a|b"), QStringLiteral("a^b"), QStringLiteral("a<b"),
                                 QStringLiteral("line\nbreak")}) {
        QProcess refused;
        // The suffix is in capitals here and in lower case above: both have to be known as batch
        // files.
        const QString why = platform::prepareProgram(refused, QStringLiteral("C:/Programy/eksport.BAT"), {value});
        EXPECT_TRUE(why.contains(QStringLiteral("cmd.exe"))) << why.toStdString();
        // After a refusal the program stays unset, so a caller that overlooks the message has
        // nothing to start.
        EXPECT_TRUE(refused.program().isEmpty());
    }
    // The same value goes to a program unchanged.
    QProcess direct;
    EXPECT_EQ(platform::prepareProgram(direct, QStringLiteral("C:/Programy/fk.exe"), {QStringLiteral("a&b")}), QString());
#endif
}
