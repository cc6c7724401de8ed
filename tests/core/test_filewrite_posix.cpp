// Linux only: the faults are made in forked children (file-size limits, a full tmpfs in a mount
// namespace, signals).
#include "core/filewrite.h"
#include "core/settings.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tabulo;

namespace {

// Exit codes of the checks made in a child process.
enum ChildResult { Passed = 0, Skipped = 77 };

// Runs body in a forked child (limits, mounts and signals stay there) and gives its wait status.
int inChild(const std::function<int()>& body)
{
    const pid_t pid = fork();
    if (pid == 0) {
        int rc = 99;
        try {
            rc = body();
        } catch (...) {
        }
        _exit(rc);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const QByteArray kOld = "[Form_ImportJPK_KR1]\r\nfn_JPK_Text=stary.xml\r\n";

// Settings of about `bytes` bytes: below Qt's write buffer they reach the disk only in the commit.
void grow(SettingsFile& sf, int bytes)
{
    for (int i = 0; i * 40 < bytes; ++i)
        sf.ini.setValue(kMainSection, QStringLiteral("klucz_%1").arg(i), QString(24, u'x'));
}

} // namespace

// A file-size limit (the program ignores SIGXFSZ): the write fails, says why in Polish, and the
// old file stays whole with nothing left beside it. Small settings are the case that used to
// replace the file with a cut copy; large ones fail in the middle of a write.
TEST(SafeWrite, FileSizeLimitKeepsTheOldSettingsFile)
{
    for (const int size : {3000, 8000, 100000}) {
        SCOPED_TRACE(size);
        QTemporaryDir dir;
        const QString path = dir.filePath("JPK_KR1_Ustawienia.ini");
        writeFile(path, kOld);
        const int status = inChild([&] {
            std::signal(SIGXFSZ, SIG_IGN);
            const struct rlimit small{1024, 1024};
            setrlimit(RLIMIT_FSIZE, &small);
            SettingsFile sf;
            if (!sf.load(path))
                return 2;
            grow(sf, size);
            QString reason;
            if (sf.save(&reason))
                return 3;
            return reason == u"Plik przekracza dopuszczalny rozmiar" ? Passed : 4;
        });
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), Passed);
        EXPECT_EQ(readFile(path), kOld);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"JPK_KR1_Ustawienia.ini"});
    }
}

// A full small file system, where the test may mount one (a private mount namespace, so that
// nothing stays mounted): the same, with the disk-full text.
TEST(SafeWrite, FullFileSystemKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString mnt = dir.filePath("mnt");
    ASSERT_TRUE(QDir().mkpath(mnt));
    const int status = inChild([&] {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || mount("tmpfs", QFile::encodeName(mnt).constData(), "tmpfs", 0, "size=64k") != 0)
            return int(Skipped);
        const QString path = mnt + QStringLiteral("/JPK_KR1_Ustawienia.ini");
        {
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly) || f.write(kOld) != kOld.size())
                return 2;
        }
        // Filled up to the last block.
        {
            QFile filler(mnt + QStringLiteral("/wypelnienie"));
            if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
                return 2;
            const QByteArray block(4096, 'x');
            while (filler.write(block) == block.size()) {
            }
        }
        SettingsFile sf;
        if (!sf.load(path))
            return 3;
        grow(sf, 3000);
        QString reason;
        if (sf.save(&reason))
            return 4;
        if (reason != u"Brak miejsca na dysku")
            return 5;
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly) || f.readAll() != kOld)
            return 6;
        // The ".ccv" and validator files take the same way.
        if (writeFileAtomically(mnt + QStringLiteral("/nowy.ccv"), QByteArray(20000, 'x'), &reason)
            || reason != u"Brak miejsca na dysku")
            return 7;
        const QStringList left = QDir(mnt).entryList(QDir::Files | QDir::Hidden);
        return left == QStringList{"JPK_KR1_Ustawienia.ini", "wypelnienie"} ? Passed : 8;
    });
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == Skipped)
        GTEST_SKIP() << "no tmpfs may be mounted here";
    EXPECT_EQ(WEXITSTATUS(status), Passed);
}

// The child of the test below, in a fresh process (Qt decides once per process whether temporary
// files may go without a name): starts a write, then takes the signal.
int interruptedWrite(int sig, const QString& path)
{
    installTempFileCleanup();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(100000, 'x')) != 100000)
        return 2;
    const TempFileGuard guard(file);
    if (guard.path().isEmpty())
        return Skipped;
    if (!QFile::exists(guard.path()))
        return 3;
    raise(sig);
    return 4;
}

const bool g_interruptedWriteChild = [] {
    if (qEnvironmentVariableIsSet("TABULO_TEST_INTERRUPTED_WRITE"))
        _exit(interruptedWrite(qEnvironmentVariableIntValue("TABULO_TEST_INTERRUPTED_WRITE"),
                               qEnvironmentVariable("TABULO_TEST_INTERRUPTED_PATH")));
    return false;
}();

// A write interrupted by SIGTERM, SIGINT or SIGHUP leaves no temporary file beside its output
// where the file system gives temporary files names (FAT, SMB). /proc hidden from the child
// makes Qt use named temporary files, as it does there.
TEST(SafeWrite, SignalsRemoveTheTemporaryFilesOfWritesUnderWay)
{
    char exe[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        QTemporaryDir dir;
        const QString path = dir.filePath("JPK_KR.xml");
        writeFile(path, "PREVIOUS");
        const int status = inChild([&] {
            if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
                || mount("tmpfs", "/proc", "tmpfs", 0, nullptr) != 0)
                return int(Skipped);
            setenv("TABULO_TEST_INTERRUPTED_WRITE", QByteArray::number(sig).constData(), 1);
            setenv("TABULO_TEST_INTERRUPTED_PATH", QFile::encodeName(path).constData(), 1);
            char* const args[] = {exe, nullptr};
            execv(exe, args);
            return 5;
        });
        if (WIFEXITED(status) && WEXITSTATUS(status) == Skipped)
            GTEST_SKIP() << "no named temporary file can be forced here";
        ASSERT_TRUE(WIFSIGNALED(status)) << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), sig);
        EXPECT_EQ(readFile(path), QByteArray("PREVIOUS"));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"JPK_KR.xml"});
    }
}
