// The sums of large books are exact: the example's postings repeated to millions of lines give
// totals equal to a sum computed here, apart from the program, from the amounts' own digits.
#include "core/prompter.h"
#include "core/settings.h"
#include "core/workspace.h"
#include "import/importdriver.h"
#include "import/mappingsession.h"
#include "testfiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <gtest/gtest.h>
#include <map>
#include <string>

using namespace tabulo;

namespace {

// "14 749,55" as grosze, digit by digit; the amounts of the example have two decimals.
std::int64_t grosze(const QByteArray& text)
{
    std::int64_t value = 0;
    int decimals = -1;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            value = value * 10 + (c - '0');
            if (decimals >= 0)
                ++decimals;
        } else if (c == ',') {
            decimals = 0;
        }
    }
    EXPECT_EQ(decimals, 2) << text.toStdString();
    return text.startsWith('-') ? -value : value;
}

// The fields of a line: ';' between them, none inside double quotes.
QList<QByteArray> fieldsOf(const QByteArray& line)
{
    QList<QByteArray> out{QByteArray()};
    bool quoted = false;
    for (const char c : line) {
        if (c == '"')
            quoted = !quoted;
        else if (c == ';' && !quoted)
            out.append(QByteArray());
        else
            out.back() += c;
    }
    return out;
}

// Writes grosze as "11745689600.00".
std::string text(std::int64_t g)
{
    const std::string whole = std::to_string(g / 100);
    const auto cents = static_cast<int>(g % 100);
    return whole + "." + char('0' + cents / 10) + char('0' + cents % 10);
}

} // namespace

TEST(ExactSums, MillionsOfPostingsAddUpToTheCent)
{
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer build looks for memory faults; a tenth of the books shows them as well.
    constexpr int kCopies = 2'000;
#else
    constexpr int kCopies = 20'000; // 150 postings each: 3 000 000 lines
#endif
    const ExampleBooks example = ExampleBooks::read();
    const QList<QByteArray> postings = example.postings.trimmed().split('\n');
    ASSERT_EQ(postings.size(), 150);

    // The independent sums: each posting's amounts counted once per copy.
    std::int64_t winien = 0, ma = 0;
    QByteArray block;
    for (const QByteArray& line : postings) {
        const QList<QByteArray> fields = fieldsOf(line.trimmed());
        ASSERT_GE(fields.size(), 9) << line.toStdString();
        // An amount field that is empty counts nothing.
        if (!fields[3].isEmpty())
            winien += grosze(fields[3]) * kCopies;
        if (!fields[8].isEmpty())
            ma += grosze(fields[8]) * kCopies;
        block += line.trimmed() + "\r\n";
    }
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("ksiegi_duze.txt"));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(example.before);
        for (int i = 0; i < kCopies; ++i)
            ASSERT_EQ(out.write(block), block.size());
        out.write(example.after);
    }

    Workspace ws;
    SettingsFile settings;
    ASSERT_TRUE(loadSession(ws, settings, CommandLine{}, kKr1ExampleSettings));
    RecordingPrompter prompter;
    NullProgress progress;
    ASSERT_TRUE(ImportujWszystko(ws, prompter, progress, file));
    const LedgerTable& kz = ws.kontoZapis();
    ASSERT_EQ(kz.rowCount(), qsizetype{150} * kCopies);
    EXPECT_EQ(valueProblems(ws, 1).total, 0);
    // The totals the control sums are written from.
    EXPECT_EQ(amountText(kz.amountTotal(kz.fieldIndex(u"KwotaWinien"))), text(winien));
    EXPECT_EQ(amountText(kz.amountTotal(kz.fieldIndex(u"KwotaMa"))), text(ma));
    if (kCopies == 20'000) {
        EXPECT_EQ(text(winien), "11745689600.00"); // in floating point the file said ...600.02
    }
}
