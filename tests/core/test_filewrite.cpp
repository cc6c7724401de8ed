#include "core/filewrite.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>
#include <cerrno>
#include <gtest/gtest.h>
#include <memory>

using namespace tabulo;

TEST(SafeWrite, SystemErrorsInPolish)
{
    const struct
    {
        int errnum;
        const char* text;
    } cases[] = {{ENOSPC, "Brak miejsca na dysku"},
                 {EFBIG, "Plik przekracza dopuszczalny rozmiar"},
                 {EACCES, "Brak uprawnień"},
                 {EISDIR, "To jest katalog"},
                 {EROFS, "System plików jest tylko do odczytu"}};
    for (const auto& c : cases)
        EXPECT_EQ(systemErrorText(c.errnum), QString::fromUtf8(c.text)) << c.errnum;
    // Inside a message only the system's part changes.
    EXPECT_EQ(systemTextsInPolish(QStringLiteral("Nie można zapisać: No space left on device")),
              QStringLiteral("Nie można zapisać: Brak miejsca na dysku"));
    EXPECT_EQ(systemTextsInPolish(QStringLiteral("Błąd: Permission denied")), QStringLiteral("Błąd: Brak uprawnień"));
    EXPECT_EQ(systemTextsInPolish(QStringLiteral("coś innego")), QStringLiteral("coś innego"));

    // A folder in the file's place.
    QTemporaryDir dir;
    QString reason;
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.ccv"));
    EXPECT_FALSE(writeFileAtomically(dir.filePath("folder.ccv"), "x", &reason));
    EXPECT_FALSE(reason.isEmpty());
    EXPECT_FALSE(reason.contains(u"directory", Qt::CaseInsensitive)) << reason.toStdString();
}

// The temporary file of a write under way, where the system gives it a name (always on Windows;
// FAT or SMB folders on Linux), is listed and removed by what an interruption runs.
TEST(SafeWrite, InterruptionRemovesTheNamedTemporaryFile)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("wynik.xml"));
    auto file = std::make_unique<QSaveFile>(target);
    ASSERT_TRUE(file->open(QIODevice::WriteOnly));
    ASSERT_EQ(file->write("<JPK>"), 5);
    ASSERT_TRUE(file->flush());
    const TempFileGuard guard(*file);
#ifdef Q_OS_WIN
    ASSERT_FALSE(guard.path().isEmpty());
#endif
    if (guard.path().isEmpty())
        GTEST_SKIP() << "the temporary file has no name here (O_TMPFILE)";
    EXPECT_TRUE(QFileInfo::exists(guard.path()));
    EXPECT_TRUE(guard.path().startsWith(target + u'.')) << guard.path().toStdString();
    removeLiveTempFiles();
    EXPECT_FALSE(QFileInfo::exists(guard.path()));
    EXPECT_FALSE(QFileInfo::exists(target));
#ifdef Q_OS_WIN
    // Its handle was closed for the removal, as the program ends right after: the object is not
    // used again, not even to be closed.
    static_cast<void>(file.release());
#else
    file->cancelWriting();
#endif
}
