/*
 * Runs the main window, and in one case the real program, on a settings file in a directory of its
 * own and checks what is left on disk after closing. The window writes its settings when it
 * closes, so the cases close it and then compare the file, the recorded messages and the
 * settingsLost() flag. They cover a file already in use, a write stopped by a size limit, a FIFO
 * in place of the file, a UTF-8 file for JPK_KR_PD, and SIGTERM.
 */
#include "core/codepage.h"
#include "ui/mainwindow.h"
#include "ui/validatorwindow.h"
#include "uitest.h"
#include "windowfixture.h"

#include <QLineEdit>
#include <QProcess>
#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#endif

using namespace tabulo;

namespace {

// Small on purpose: it lacks keys such as PageControl_ActivePage, so a file the window has
// rewritten can be told from this one. Ż and ó are outside ASCII, so a wrong decoding shows in the
// edit.
const QByteArray kStored = encodeText(u"[Form_ImportJPK_KR1]\r\ned_Gmina_Text=Żółkiewka\r\n", TextEncoding::Windows1250);

// Matches a part of a message, so text around it does not matter; an empty list gives false.
bool contains(const std::vector<QString>& texts, const QString& part)
{
    return std::any_of(texts.begin(), texts.end(), [&](const QString& t) { return t.contains(part); });
}

#ifdef Q_OS_UNIX
// A file-size limit for the scope of a test (SIGXFSZ ignored, as the programs do).
struct FileSizeLimit
{
    // Only the soft limit is lowered. The hard limit stays as it was, so the destructor can raise
    // the soft one again without privileges. SIGXFSZ is ignored first, because its default action
    // would end the test process instead of letting the write fail.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &old);
        oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = old;
        small.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    // The limit is restored while SIGXFSZ is still ignored, so the small limit is never in force
    // with the old handler.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
    }
    struct rlimit old{};
    void (*oldHandler)(int) = nullptr;
};
#endif

} // namespace

class SettingsFileTest : public QObject
{
    Q_OBJECT
private slots:
    void secondProgramOnAFileInUseSaysSoAndWritesNothing();
    void failedWritesAreSaidAndTheOldFilesKept();
    void fifoIsNeitherReadNorReplaced();
    void pdSettingsFileIsWrittenBackAsPd();
    void sigtermClosesTheProgramAsItsCloseBoxDoes();
};

// Two windows in one process stand for two programs. The second must load the values and say that
// the file is in use, and its close must leave the bytes alone.
void SettingsFileTest::secondProgramOnAFileInUseSaysSoAndWritesNothing()
{
    WindowFixture first({}, kStored);
    QVERIFY(first.show());
    RecordingPrompter prompter;
    // Declared after the prompter it points to, so it is destroyed before it.
    auto second = std::make_unique<ui::MainWindow>(CommandLine{}, first.settingsPath, &prompter);
    second->show();
    QVERIFY(QTest::qWaitForWindowExposed(second.get()));
    const QString inUse = QStringLiteral("Plik ustawień %1 jest używany przez inny uruchomiony program - zmiany "
                                         "ustawień nie zostaną zapisane.")
                              .arg(QDir::toNativeSeparators(first.settingsPath));
    // Polled, since the message need not be there as soon as the window is exposed.
    QTRY_VERIFY(contains(prompter.texts(), inUse));
    QCOMPARE(second->findChild<QLineEdit*>("ed_Gmina")->text(), QStringLiteral("Żółkiewka"));
    // A value that differs from the stored one, so that a write by the second window would show in
    // the file.
    second->workspace().setControlText(QStringLiteral("ed_Gmina"), QStringLiteral("Łęczna"));
    second->showWorkspace();
    QVERIFY(second->close());
    // Changes that were announced as not being saved do not count as lost settings.
    QVERIFY(!second->settingsLost());
    // Compares all bytes: even a rewrite with the same value would add keys and fail here.
    QCOMPARE(readFile(first.settingsPath), kStored);
    QVERIFY(!contains(first.texts(), inUse));

    // The first one writes at its close.
    QVERIFY(first.window->close());
    QVERIFY(decodeText(readFile(first.settingsPath), TextEncoding::Windows1250).contains(u"ed_Gmina_Text=Żółkiewka\r\n"));
    QVERIFY(decodeText(readFile(first.settingsPath), TextEncoding::Windows1250).contains(u"PageControl_ActivePage="));
}

void SettingsFileTest::failedWritesAreSaidAndTheOldFilesKept()
{
#ifndef Q_OS_UNIX
    QSKIP("POSIX only: a file-size limit (setrlimit)");
#else
    WindowFixture f({}, kStored);
    QVERIFY(f.show());
    const QString validatorSettings = f.dir.filePath("ustawienia.xml");
    {
        // The inner scope closes the file, so its content is on disk before the limit comes into
        // force.
        QFile v(validatorSettings);
        QVERIFY(v.open(QIODevice::WriteOnly));
        v.write("<Configuration/>");
    }
    {
        // kStored takes 47 bytes in Windows-1250, well under 256, while the full set of settings
        // has to be larger than that for the write to fail.
        const FileSizeLimit limit(256);
        // A failed save does not hold the window open: close() still succeeds, and the loss is
        // told by settingsLost() and a message.
        QVERIFY(f.window->close());
        ui::ValidatorWindow validator(f.prompter, [&] {
            schema::ValidationOptions o;
            o.settingsFile = validatorSettings;
            o.allowNetwork = false;
            return o;
        }(), [](const ui::FileRequest&) { return QString(); });
        QVERIFY(!validator.storeSettings());
    }
    // The limit applies to every file the process writes, a test log included, so its scope ends
    // before these checks.
    QVERIFY(f.window->settingsLost());
    QCOMPARE(readFile(f.settingsPath), kStored);
    QCOMPARE(readFile(validatorSettings), QByteArray("<Configuration/>"));
    // Compares the kind and the whole text, unlike contains(), so the same words in another kind
    // of message would not do.
    const auto said = [&](const QString& text) {
        return std::any_of(f.prompter.entries.begin(), f.prompter.entries.end(), [&](const RecordingPrompter::Entry& e) {
            return e.kind == RecordingPrompter::Kind::Error && e.text == text;
        });
    };
    QVERIFY(said(QStringLiteral("Nie zapisano pliku ustawień %1\rPlik przekracza dopuszczalny rozmiar")
                     .arg(QDir::toNativeSeparators(f.settingsPath))));
    QVERIFY(said(QStringLiteral("Nie zapisano ustawień walidatora do pliku %1\rPlik przekracza dopuszczalny rozmiar")
                     .arg(QDir::toNativeSeparators(validatorSettings))));
    f.window.reset(); // and with it the lock beside the file
    // The exact list, hidden files included, shows that the failed writes left no temporary file
    // behind.
    QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{"JPK_KR1_Ustawienia.ini", "ustawienia.xml"}));
#endif
}

void SettingsFileTest::fifoIsNeitherReadNorReplaced()
{
#ifndef Q_OS_UNIX
    QSKIP("POSIX only: a FIFO made with mkfifo");
#else
    WindowFixture f;
    f.settingsPath = f.dir.filePath("JPK_KR1_ConfigFIFO.ini");
    // The FIFO has to exist before open() starts the window on it. Opening a FIFO for reading
    // normally blocks until somebody writes, so a program that tried to read it would hang here.
    QCOMPARE(mkfifo(QFile::encodeName(f.settingsPath).constData(), 0600), 0);
    f.open({"-cnf:FIFO"});
    QVERIFY(f.show());
    QTRY_VERIFY(contains(f.texts(), QStringLiteral("Plik ustawień %1 nie nadaje się do użycia: to nie jest zwykły "
                                                   "plik (kolejka FIFO)")
                                        .arg(f.settingsPath)));
    // Nothing was read, so the field holds its initial value.
    QCOMPARE(f.window->workspace().controlText(QStringLiteral("fn_JPK")), QStringLiteral("JPK_KR1.XML"));
    QVERIFY(f.window->close());
    QVERIFY(!f.window->settingsLost());
    struct stat st{};
    // Saving by renaming a new file over the old one would leave a regular file under this name.
    QCOMPARE(stat(QFile::encodeName(f.settingsPath).constData(), &st), 0);
    QVERIFY(S_ISFIFO(st.st_mode));
#endif
}

// A JPK_KR_PD settings file opens the window on JPK_KR_PD and is written back as such, its
// values kept (a letter outside Windows-1250 too).
void SettingsFileTest::pdSettingsFileIsWrittenBackAsPd()
{
    // A hex escape runs on as long as hex digits follow, so the text after one must not start with
    // 0-9 or a-f; here it is "[" and a backslash.
    const QByteArray pd = "\xEF\xBB\xBF[Form_ImportJPK_KR1]\r\nStruktura=JPK_KR_PD\r\ned_Gmina_Text=Gm\xC3\xB8\r\n";
    WindowFixture f({}, pd);
    QVERIFY(f.show());
    QCOMPARE(f.window->windowTitle(), QStringLiteral("Tabulo JPK_KR_PD(1).XML"));
    QCOMPARE(f.window->workspace().controlText(QStringLiteral("ed_Gmina")), QStringLiteral("Gmø"));
    QVERIFY(f.window->close());
    QVERIFY2(f.prompter.entries.empty(), qPrintable(f.prompter.last()));
    QVERIFY(!f.window->settingsLost());
    // Searched as raw bytes: finding C3 B8 shows that the file is still UTF-8. The last key is not
    // in the input, so it proves that the file was rewritten.
    const QByteArray written = readFile(f.settingsPath);
    QVERIFY(written.contains("Struktura=JPK_KR_PD"));
    QVERIFY(written.contains("ed_Gmina_Text=Gm\xC3\xB8"));
    QVERIFY(written.contains("rb_KON_WspolnyPlik_Checked="));
}

// The real program: SIGTERM (a desktop session logging out) closes its window as the close box
// does, so the settings are written and the program ends with status 0.
void SettingsFileTest::sigtermClosesTheProgramAsItsCloseBoxDoes()
{
#ifndef Q_OS_UNIX
    QSKIP("POSIX only: SIGTERM sent with kill()");
#else
    QTemporaryDir dir;
    // A copy, because the program keeps its settings file beside itself.
    const QString program = dir.filePath("tabulo");
    // QFile::copy takes the permissions along, so the copy can be run.
    QVERIFY(QFile::copy(QStringLiteral(TABULO_BIN_DIR "/tabulo"), program));
    const QString settings = dir.filePath("JPK_KR1_Ustawienia.ini");
    {
        QFile s(settings);
        QVERIFY(s.open(QIODevice::WriteOnly));
        s.write(kStored);
    }
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Lets the program run without a display.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.start(program, {});
    QVERIFY(p.waitForStarted());
    // The lock is taken while the window is made, after the signals are caught.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(settings + ".lock"), 30000);
    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    QVERIFY(p.waitForFinished(30000));
    // A process ended by the default action of SIGTERM would report CrashExit, so this tells a
    // normal end from a kill.
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
    const QString text = decodeText(readFile(settings), TextEncoding::Windows1250);
    QVERIFY2(text.contains(u"ed_Gmina_Text=Żółkiewka\r\n"), qPrintable(text));
    // Absent from kStored, so the program did write at its end and did not just leave the old
    // file.
    QVERIFY(text.contains(u"PageControl_ActivePage="));
    QVERIFY(!QFile::exists(settings + ".lock"));
#endif
}

TABULO_UI_TEST(SettingsFileTest)
#include "test_settingsfile.moc"
