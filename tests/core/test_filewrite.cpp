#include "core/filewrite.h"

#include <QDir>
#include <QTemporaryDir>
#include <cerrno>
#include <gtest/gtest.h>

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
