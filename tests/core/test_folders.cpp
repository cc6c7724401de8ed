#include "core/session.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>
#include <utility>
#include <vector>

using namespace tabulo;

namespace {

// Sets environment variables for one test and puts the old values back afterwards.
class EnvGuard
{
public:
    void set(const char* name, const QByteArray& value)
    {
        m_saved.emplace_back(name,
                             qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~EnvGuard()
    {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second)
                qputenv(it->first, *it->second);
            else
                qunsetenv(it->first);
        }
    }

private:
    std::vector<std::pair<const char*, std::optional<QByteArray>>> m_saved;
};

bool writeInFolder(const QString& path, const QByteArray& bytes)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray readOrNone(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
}

// A temporary folder standing for the user's home and for a prefix the program may be installed in.
class FoldersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        home = tmp.filePath(QStringLiteral("home"));
        ASSERT_TRUE(QDir().mkpath(home));
        env.set("HOME", QFile::encodeName(home));
        env.set("XDG_CONFIG_HOME", {});
        env.set("XDG_DATA_HOME", {});
        env.set("XDG_CONFIG_DIRS", QFile::encodeName(tmp.filePath(QStringLiteral("etc/xdg"))));
        env.set("APPDATA", QFile::encodeName(QDir::toNativeSeparators(tmp.filePath(QStringLiteral("roaming")))));
        env.set("LOCALAPPDATA", QFile::encodeName(QDir::toNativeSeparators(tmp.filePath(QStringLiteral("local")))));
        env.set("PROGRAMDATA", QFile::encodeName(QDir::toNativeSeparators(tmp.filePath(QStringLiteral("etc/xdg")))));
    }

    // The administrator's folders of defaults: XDG_CONFIG_DIRS on Linux, PROGRAMDATA (one folder)
    // on Windows. Gives the program's folders under them.
    QStringList setSystemFolders(const QStringList& relative)
    {
#ifdef Q_OS_WIN
        env.set("PROGRAMDATA", QFile::encodeName(QDir::toNativeSeparators(path(relative.first()))));
        return {path(relative.first() + QStringLiteral("/Tabulo"))};
#else
        QStringList full, folders;
        for (const QString& r : relative) {
            full << path(r);
            folders << path(r + QStringLiteral("/tabulo"));
        }
        env.set("XDG_CONFIG_DIRS", QFile::encodeName(full.join(u':')));
        return folders;
#endif
    }

    [[nodiscard]] QString path(const QString& relative) const { return tmp.filePath(relative); }

    QTemporaryDir tmp;
    QString home;
    EnvGuard env;
};

#ifdef Q_OS_WIN
// The installer's marker beside the program: settings roam with the user, schemas stay local.
TEST_F(FoldersTest, InstallerMarkerKeepsFilesInTheUsersFolders)
{
    ASSERT_TRUE(writeInFolder(path("Programs/Tabulo/installed.txt"), "installed\r\n"));
    const ProgramFolders f = foldersFor(path("Programs/Tabulo"));
    EXPECT_TRUE(f.installed);
    EXPECT_EQ(f.config, path("roaming/Tabulo"));
    EXPECT_EQ(f.data, path("local/Tabulo"));
    // A folder of that name is no marker.
    ASSERT_TRUE(QDir().mkpath(path("copy/installed.txt")));
    EXPECT_FALSE(isInstalledLayout(path("copy")));
}
#else
TEST_F(FoldersTest, InstalledLayoutKeepsFilesInTheUsersFolders)
{
    ASSERT_TRUE(writeInFolder(path("usr/share/applications/tabulo.desktop"), "[Desktop Entry]\n"));
    ASSERT_TRUE(QDir().mkpath(path("usr/bin")));

    for (const QString& bin : {path("usr/bin"), path("usr/bin/"), path("usr/share/../bin")}) {
        SCOPED_TRACE(bin.toStdString());
        EXPECT_TRUE(isInstalledLayout(bin));
        const ProgramFolders f = foldersFor(bin);
        EXPECT_TRUE(f.installed);
        EXPECT_EQ(f.config, home + "/.config/tabulo");
        EXPECT_EQ(f.data, home + "/.local/share/tabulo");
    }

    // The XDG variables move both folders; the name under them stays "tabulo".
    env.set("XDG_CONFIG_HOME", QFile::encodeName(path("cfg")));
    env.set("XDG_DATA_HOME", QFile::encodeName(path("data")));
    const ProgramFolders f = foldersFor(path("usr/bin"));
    EXPECT_EQ(f.config, path("cfg/tabulo"));
    EXPECT_EQ(f.data, path("data/tabulo"));
}
#endif

TEST_F(FoldersTest, AnyOtherFolderKeepsFilesBesideTheProgram)
{
    ASSERT_TRUE(writeInFolder(path("build/bin/tabulo"), "program"));
    ASSERT_TRUE(writeInFolder(path("opt/share/applications/tabulo.desktop"), "[Desktop Entry]\n"));
    ASSERT_TRUE(QDir().mkpath(path("opt/programs")));
    ASSERT_TRUE(QDir().mkpath(path("dir/share/applications/tabulo.desktop")));
    ASSERT_TRUE(QDir().mkpath(path("dir/bin")));
    ASSERT_TRUE(writeInFolder(path("other/share/applications/inny.desktop"), "[Desktop Entry]\n"));
    ASSERT_TRUE(QDir().mkpath(path("other/bin")));

    const QStringList bins{
        path("build/bin"),    // the build folder
        path("opt/programs"), // the desktop entry is there, but the program is not in bin/
        path("dir/bin"),      // a folder of that name is no desktop entry
        path("other/bin"),    // another program's desktop entry
        path("copy"),         // a copy in a folder of its own
    };
    for (const QString& bin : bins) {
        SCOPED_TRACE(bin.toStdString());
        EXPECT_FALSE(isInstalledLayout(bin));
        const ProgramFolders f = foldersFor(bin);
        EXPECT_FALSE(f.installed);
        EXPECT_EQ(f.config, bin);
        EXPECT_EQ(f.data, bin);
    }
}

TEST_F(FoldersTest, SystemDefaultsAreCopiedOnceAndNeverOverTheUsersFile)
{
    const QString config = path("home/.config/tabulo");
    const QString name = QStringLiteral("JPK_KR1_Ustawienia.ini");
    // Windows-1250 bytes with CRLF endings: the copy is the administrator's file byte for byte.
    const QByteArray first("[Form_ImportJPK_KR1]\r\ned_Miejscowosc_Text=\xa3\xf3\x64\x9f\r\n");
    const QByteArray second("[Form_ImportJPK_KR1]\r\ned_Miejscowosc_Text=Krak\xf3w\r\n");
    const QStringList system = setSystemFolders({QStringLiteral("etc/first"), QStringLiteral("etc/second")});
    EXPECT_EQ(systemConfigDirs(), system);

    // Nothing shipped: nothing copied, nothing said.
    EXPECT_EQ(adoptSystemSettings(config, name), QString());
    EXPECT_FALSE(QFileInfo::exists(config + '/' + name));

    // The last folder's file when the first has none; the user's folder is made for it.
    ASSERT_TRUE(writeInFolder(system.last() + '/' + name, second));
    EXPECT_EQ(adoptSystemSettings(config, name), QString());
    EXPECT_EQ(readOrNone(config + '/' + name), second);

    // The user's own file stays as it is, even when the administrator ships another.
    ASSERT_TRUE(writeInFolder(config + '/' + name, "mine"));
    ASSERT_TRUE(writeInFolder(system.first() + '/' + name, first));
    EXPECT_EQ(adoptSystemSettings(config, name), QString());
    EXPECT_EQ(readOrNone(config + '/' + name), QByteArray("mine"));
    if (system.size() < 2)
        return;

    // A named configuration has its own defaults; the first folder wins over the second.
    const QString named = QStringLiteral("JPK_KR1_ConfigBiuro.ini");
    ASSERT_TRUE(writeInFolder(path("etc/first/tabulo/") + named, first));
    ASSERT_TRUE(writeInFolder(path("etc/second/tabulo/") + named, second));
    EXPECT_EQ(adoptSystemSettings(config, named), QString());
    EXPECT_EQ(readOrNone(config + '/' + named), first);
}

TEST_F(FoldersTest, CopyThatCannotBeWrittenIsSaid)
{
    const QString name = QStringLiteral("JPK_KR1_Ustawienia.ini");
    const QStringList system = setSystemFolders({QStringLiteral("etc")});
    ASSERT_TRUE(writeInFolder(system.first() + '/' + name, "[Form_ImportJPK_KR1]\r\n"));
    // A file where the folder should be stops root too.
    ASSERT_TRUE(writeInFolder(path("blocked"), "a file"));
    const QString config = path("blocked/tabulo");

    const QString problem = adoptSystemSettings(config, name);
    EXPECT_TRUE(problem.contains(config)) << problem.toStdString();
    EXPECT_EQ(readOrNone(path("blocked")), QByteArray("a file"));
}

} // namespace
