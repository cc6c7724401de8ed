// Linux only: a second program is a forked child, a read-only folder needs another user, and the
// special files are a FIFO and /dev/null.
#include "core/settings.h"
#include "filebytes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tabulo;

// Two programs on one settings file: the second is told, and its close writes nothing. Only a
// dead program's lock is taken over.
TEST(SettingsFile, SecondProgramOnAFileInUseDoesNotWriteIt)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("JPK_KR1_Ustawienia.ini");
    putFile(path, "[Form_ImportJPK_KR1]\r\nfn_JPK_Text=stary.xml\r\n");

    // A running program: a child holding the lock until it is killed.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        SettingsFile first;
        const char byte = first.claim(path) == SettingsFile::Claim::Taken ? 'T' : 'F';
        [[maybe_unused]] const auto n = write(ready[1], &byte, 1);
        pause();
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'T');

    SettingsFile second;
    EXPECT_EQ(second.claim(path), SettingsFile::Claim::InUse);
    ASSERT_TRUE(second.load(path));
    EXPECT_TRUE(second.inUse());
    EXPECT_FALSE(second.readOnly());
    second.ini.setValue(kMainSection, "fn_JPK_Text", "nowy.xml");
    EXPECT_FALSE(second.writable());
    EXPECT_FALSE(second.save());
    EXPECT_EQ(fileBytes(path), QByteArray("[Form_ImportJPK_KR1]\r\nfn_JPK_Text=stary.xml\r\n"));
    EXPECT_EQ(settingsInUseMessage(path),
              QStringLiteral("Plik ustawień %1 jest używany przez inny uruchomiony program - zmiany ustawień nie "
                             "zostaną zapisane.")
                  .arg(QDir::toNativeSeparators(path)));
    // The same in one process: a second object does not take the first one's lock.
    {
        SettingsFile third;
        EXPECT_EQ(third.claim(path), SettingsFile::Claim::InUse);
    }

    // The holder dies without removing its lock: the next program takes it over and writes.
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    ASSERT_TRUE(QFile::exists(path + ".lock"));
    SettingsFile next;
    EXPECT_EQ(next.claim(path), SettingsFile::Claim::Taken);
    ASSERT_TRUE(next.load(path));
    next.ini.setValue(kMainSection, "fn_JPK_Text", "nowy.xml");
    EXPECT_TRUE(next.save());
    EXPECT_TRUE(fileBytes(path).contains("fn_JPK_Text=nowy.xml"));
}

// No lock can be made beside the file (a read-only folder): not "in use", but read-only.
TEST(SettingsFile, NoLockInAReadOnlyFolderMeansReadOnly)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("cfg.ini");
    const QByteArray original = "[Form_ImportJPK_KR1]\r\nfn_JPK_Text=stary.xml\r\n";
    putFile(path, original);
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther
                                                | QFileDevice::WriteOther));
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner
                                                      | QFileDevice::ReadOther | QFileDevice::ExeOther));
    // Root writes into any folder: the check runs as nobody in a child.
    const pid_t child = fork();
    if (child == 0) {
        if (geteuid() == 0 && setuid(65534) != 0)
            _exit(2);
        SettingsFile sf;
        if (sf.claim(path) != SettingsFile::Claim::NoLock)
            _exit(3);
        if (!sf.load(path) || sf.inUse() || !sf.readOnly())
            _exit(4);
        sf.ini.setValue(kMainSection, "fn_JPK_Text", "nowy.xml");
        _exit(sf.save() ? 5 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(fileBytes(path), original);
}

// A FIFO under the settings name is neither read (reading a FIFO waits for a writer) nor replaced
// by a regular file.
TEST(SettingsFile, NameOfNoRegularFileIsNeitherReadNorWritten)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath("fifo.ini");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    SettingsFile sf;
    EXPECT_FALSE(sf.load(fifo));
    EXPECT_TRUE(sf.fault().startsWith(u"to nie jest zwykły plik")) << sf.fault().toStdString();
    EXPECT_FALSE(sf.save());
    struct stat st{};
    ASSERT_EQ(stat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}
