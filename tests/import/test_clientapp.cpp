// The import through a client application: the parameters, the dates, the input checks and the
// client's start, with small clients written by the tests (bash scripts; batch files on Windows).
#include "clientscript.h"
#include "fixture.h"
#include "import/clientapp.h"
#include "posixonly.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>

using namespace tabulo;

namespace {

// Checks how a client application is called: the template becomes a list of arguments, the
// workspace's inputs are checked, and the client is started with a prompter that records the
// messages. The clients are small scripts that note the arguments they receive in args.txt beside
// themselves, so the tests read what really arrived, and a missing args.txt means that no client
// ran. The values here stand in the order the templates count them: %0 the first date, %1 the
// last, %2 the exchange file.
const QStringList kValues{"01-01-2016", "31-12-2016", "/tmp/exp/jpk.txt"};

// Handed to runClientApplication as its way of waiting. The -1 switches off QProcess's usual limit
// of 30 seconds, so a slow machine does not cut a client short.
void waitToEnd(QProcess& p) { p.waitForFinished(-1); }

// A workspace ready for the client: program, exchange file and period set.
void setClient(Workspace& ws, const QString& program, const QString& exchange)
{
    ws.setText(Setting::ClientProgram, program);
    ws.setText(Setting::ExchangeFile, exchange);
    // The period is kept in the header's date fields and not among the settings, so the tests set
    // it through a different call.
    ws.setHeaderDate(u"DataOd", QDate(2016, 1, 1));
    ws.setHeaderDate(u"DataDo", QDate(2016, 12, 31));
}

} // namespace

TEST(ClientApp, TemplateIsSplitThenFilled)
{
    const struct
    {
        QString pattern;
        QStringList values;
        // The split comes before the filling, so blanks and quotes in a value cannot make new
        // arguments, while "%0:s%0:s" joins two values in one. In "%s %s %1:s %s" the first two
        // take values 0 and 1, the third names 1 again, and the last goes on with 2. A width pads,
        // to the left with a minus, and a precision cuts: "%.2s" makes "gh" of "ghi".
        QStringList expected;
    } cases[] = {
        {"-JPK_KR -od:%0:s -do:%1:s -plik:%2:s",
         kValues,
         {"-JPK_KR", "-od:01-01-2016", "-do:31-12-2016", "-plik:/tmp/exp/jpk.txt"}},
        {"/eksport /rok 2016", kValues, {"/eksport", "/rok", "2016"}},
        {"", kValues, {}},
        {"%2:s %0:s%0:s 100%% %%0:s", kValues, {"/tmp/exp/jpk.txt", "01-01-201601-01-2016", "100%", "%0:s"}},
        // Double quotes group blanks into one argument and are dropped.
        {"\"-plik: %2:s\" -x", kValues, {"-plik: /tmp/exp/jpk.txt", "-x"}},
        // A value stays inside its argument whatever it holds.
        {"-plik:%2:s %0:s",
         {"a b", "", "/tmp/a b \"c\" $(touch x); y"},
         {"-plik:/tmp/a b \"c\" $(touch x); y", "a b"}},
        // Without an index the values come in turn, after the last one named.
        {"%s %s %1:s %s", kValues, {"01-01-2016", "31-12-2016", "31-12-2016", "/tmp/exp/jpk.txt"}},
        {"[%12s] [%-12s] [%.2s] [%0:4.3S]", {"abc", "def", "ghi"}, {"[         abc]", "[def         ]", "[gh]", "[ abc]"}},
    };
    for (const auto& c : cases) {
        QString error;
        const auto args = clientArguments(c.pattern, c.values, &error);
        // An empty template gives an empty list and not a failure, so the test looks at whether
        // there is a result before it looks at the arguments.
        ASSERT_TRUE(args) << c.pattern.toStdString() << ": " << error.toStdString();
        EXPECT_EQ(*args, c.expected) << c.pattern.toStdString();
    }
}

TEST(ClientApp, MalformedTemplateIsRefused)
{
    const struct
    {
        QString pattern;
        // The message quotes the whole template. It tells two cases apart: a placeholder with no
        // value left, such as the fourth "%s" for three values, and a placeholder that is
        // malformed or not meant for text, such as "%0:d" or a lone "%" at the end.
        QString error;
    } cases[] = {
        {"-od:%3:s", "Brak argumentu dla formatu \"-od:%3:s\""},
        {"%s %s %s %s", "Brak argumentu dla formatu \"%s %s %s %s\""},
        {"-od:%0:d", "Niepoprawny lub niezgodny z argumentem format \"-od:%0:d\""},
        {"100%", "Niepoprawny lub niezgodny z argumentem format \"100%\""},
        {"%0:", "Niepoprawny lub niezgodny z argumentem format \"%0:\""},
        {"%.s", "Niepoprawny lub niezgodny z argumentem format \"%.s\""},
        {"%*s", "Niepoprawny lub niezgodny z argumentem format \"%*s\""},
    };
    for (const auto& c : cases) {
        QString error;
        EXPECT_FALSE(clientArguments(c.pattern, kValues, &error)) << c.pattern.toStdString();
        EXPECT_EQ(error, c.error);
    }
}

TEST(ClientApp, DatesFollowTheChosenFormat)
{
    Workspace ws;
    // Day and month differ and both have one digit, so a swapped order or a missing leading zero
    // shows in the result.
    const QDate d(2016, 3, 9);
    // The index is the item chosen in the settings: 0 and 1 have dashes, 2 and 3 none, and the odd
    // ones put the year first.
    const QString expected[] = {"09-03-2016", "2016-03-09", "09032016", "20160309"};
    for (int item = 0; item < 4; ++item) {
        ws.setChoice(Setting::DateFormat, item);
        EXPECT_EQ(FormatujDate(ws, d), expected[item]) << item;
    }
    // With -1 no item is chosen, and the date takes the short format of the system's locale; the
    // expected text is therefore computed and not written out.
    ws.setChoice(Setting::DateFormat, -1);
    EXPECT_EQ(FormatujDate(ws, d), QLocale::system().toString(d, QLocale::ShortFormat));
}

TEST(ClientApp, InputsAreCheckedInOrder)
{
    QTemporaryDir dir;
    const QString program = clientScriptPath(dir.path(), QStringLiteral("klient"));
    // The program has to exist, or the cases about the exchange file and the dates would stop at
    // the first check.
    ASSERT_TRUE(writeClientScript(program, clientExits()));
    using Input = ClientInputProblem::Input;
    const struct
    {
        QString program, exchange;
        // An empty optional stands for a date that was not entered.
        std::optional<QDate> from, to;
        ClientInputProblem::Input input;
        // The first case lacks everything and reports the program; the fourth lacks the exchange
        // file and both dates and reports the file. This fixes the order of the checks. A folder
        // given as the program is refused like a path that does not exist.
        QString message;
    } cases[] = {
        {"", "", std::nullopt, std::nullopt, Input::Program, "Uzupełnij ścieżkę dostępu do wywoływanej aplikacji"},
        {dir.filePath("brak.sh"), "x.txt", QDate(2016, 1, 1), QDate(2016, 12, 31), Input::Program,
         "Niepoprawna ścieżka dostępu do aplikacji jaka ma zostać wywołana"},
        {dir.path(), "x.txt", QDate(2016, 1, 1), QDate(2016, 12, 31), Input::Program,
         "Niepoprawna ścieżka dostępu do aplikacji jaka ma zostać wywołana"},
        {program, "", std::nullopt, std::nullopt, Input::ExchangeFile, "Wprowadź nazwę pliku wymiany danych"},
        {program, "x.txt", std::nullopt, QDate(2016, 12, 31), Input::DateFrom, "Uzupełnij \"Datę od\""},
        {program, "x.txt", QDate(2016, 1, 1), std::nullopt, Input::DateTo, "Uzupełnij \"Datę do\""},
    };
    for (const auto& c : cases) {
        // A new workspace for each case, so no value from the case before can fill a gap.
        Workspace ws;
        ws.setText(Setting::ClientProgram, c.program);
        ws.setText(Setting::ExchangeFile, c.exchange);
        ws.setHeaderDate(u"DataOd", c.from);
        ws.setHeaderDate(u"DataDo", c.to);
        const auto problem = checkClientInputs(ws);
        ASSERT_TRUE(problem) << c.message.toStdString();
        EXPECT_EQ(problem->input, c.input);
        EXPECT_EQ(problem->message, c.message);
    }
    // The exchange file need not exist yet; the period's order is not looked at.
    Workspace ws;
    setClient(ws, program, dir.filePath("jeszcze_nie_ma.txt"));
    // The period now begins in 2017 and ends in 2016, and the check still reports no problem.
    ws.setHeaderDate(u"DataOd", QDate(2017, 1, 1));
    EXPECT_FALSE(checkClientInputs(ws));
}

// The worked example: the client receives the default template's arguments, the dates in the
// format of cb_data.
TEST(ClientApp, ClientReceivesThePeriodAndTheExchangeFile)
{
    QTemporaryDir dir;
    const QString program = clientScriptPath(dir.path(), QStringLiteral("klient"));
    ASSERT_TRUE(writeClientScript(program, clientWritesOk()));
    const QString exchange = dir.filePath("jpk.txt");
    // One row for each date format, in the order of the settings' items, with the first and the
    // last date of the period.
    const QString dates[][2] = {
        {"01-01-2016", "31-12-2016"}, {"2016-01-01", "2016-12-31"}, {"01012016", "31122016"}, {"20160101", "20161231"}};
    for (int item = 0; item < 4; ++item) {
        Workspace ws;
        setClient(ws, program, exchange);
        ws.setChoice(Setting::DateFormat, item);
        RecordingPrompter prompter;
        // Removed before each run, so the check at the end of the loop sees the file this run's
        // client wrote and not one from the round before.
        QFile::remove(exchange);
        EXPECT_EQ(runClientApplication(ws, prompter, waitToEnd), ClientImport::Ran);
        // A successful run shows the user no message at all.
        EXPECT_TRUE(prompter.entries.empty()) << prompter.last().toStdString();
        EXPECT_EQ(clientArgumentsSeen(dir.path()),
                  QStringList({"-JPK_KR", "-od:" + dates[item][0], "-do:" + dates[item][1], "-plik:" + exchange}));
        EXPECT_TRUE(QFile::exists(exchange)) << item;
    }
}

// Blanks, quotes, "$(...)" and ";" in the client's path and in the exchange file's name: the
// program runs as named, each value is one argument, and nothing else runs.
TEST(ClientApp, HostileNamesStayOneArgument)
{
    POSIX_ONLY("Windows file names cannot hold quotes; a batch client's refusals are tested below");
#ifdef Q_OS_UNIX
    QTemporaryDir dir;
    // The name has no slash, so it makes a single folder. A shell that read it as a command would
    // create zlo1 or zlo2; the program's name and the exchange file carry zlo3 and zlo4, so a
    // stray file tells which value was interpreted.
    const QString hostile = QStringLiteral("a b \"c\" $(touch zlo1); touch zlo2 ;'d'");
    ASSERT_TRUE(QDir(dir.path()).mkpath(hostile));
    const QString folder = dir.filePath(hostile);
    const QString program = folder + QStringLiteral("/klient ; $(touch zlo3).sh");
    ASSERT_TRUE(writeClientScript(program, clientWritesOk()));
    const QString exchange = folder + QStringLiteral("/wymiana \"$(touch zlo4)\"; rm -rf x.txt");

    Workspace ws;
    setClient(ws, program, exchange);
    RecordingPrompter prompter;
    // The program's own folder as the working one: a stray "touch" would leave its file here.
    const QString cwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder));
    // The result is only kept here and checked after the old working folder is back, so a failed
    // check cannot leave the process in a folder that is about to be deleted.
    const ClientImport run = runClientApplication(ws, prompter, waitToEnd);
    QDir::setCurrent(cwd);
    EXPECT_EQ(run, ClientImport::Ran) << prompter.last().toStdString();
    EXPECT_EQ(clientArgumentsSeen(folder),
              QStringList({"-JPK_KR", "-od:01-01-2016", "-do:31-12-2016", "-plik:" + exchange}));
    EXPECT_TRUE(QFile::exists(exchange));
    // Looks in the temporary folder, the client's folder and the test's former working folder, the
    // places where a relative "touch" could have left its file.
    for (const QString& where : {dir.path(), folder, cwd})
        for (const char* stray : {"zlo1", "zlo2", "zlo3", "zlo4"})
            EXPECT_FALSE(QFile::exists(where + u'/' + QLatin1String(stray))) << stray;
#endif
}

TEST(ClientApp, StartFailuresAndBadTemplatesRunNothing)
{
    QTemporaryDir dir;
    const QString exchange = dir.filePath("jpk.txt");
    Workspace ws;
    RecordingPrompter prompter;
#ifdef Q_OS_UNIX
    // A client without the right to run (Windows has no such right to take away).
    const QString notRunnable = dir.filePath("bez_prawa.sh");
    // The false writes the script without the right to run, so the file is there and passes the
    // input check, and only the start itself fails.
    ASSERT_TRUE(writeClientScript(notRunnable, clientWritesOk(), false));
    setClient(ws, notRunnable, exchange);
    EXPECT_EQ(runClientApplication(ws, prompter, waitToEnd), ClientImport::NotStarted);
    // Exactly one message, and the check has to stop the test, because the next line reads the
    // first entry.
    ASSERT_EQ(prompter.entries.size(), 1u);
    EXPECT_EQ(prompter.entries[0].kind, RecordingPrompter::Kind::Error);
    EXPECT_TRUE(prompter.last().contains(QString::fromLocal8Bit(std::strerror(EACCES)))) << prompter.last().toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath("args.txt")));
#endif

    const QString program = clientScriptPath(dir.path(), QStringLiteral("klient"));
    ASSERT_TRUE(writeClientScript(program, clientWritesOk()));
    setClient(ws, program, exchange);
    // Only the second placeholder is faulty, yet the client must not be started with the part that
    // could be filled.
    ws.setText(Setting::ClientParameters, "-od:%0:s -plik:%3:s");
    // The prompter still holds the message of the failed start on Unix; without clearing, it would
    // mix with the next one.
    prompter.entries.clear();
    EXPECT_EQ(runClientApplication(ws, prompter, waitToEnd), ClientImport::BadTemplate);
    EXPECT_EQ(prompter.last(), "Błąd wywołania polecenia " + program +
                                   ",\r\nBrak argumentu dla formatu \"-od:%0:s -plik:%3:s\"");
    EXPECT_FALSE(QFile::exists(dir.filePath("args.txt")));
    // A template given by the caller (the batch program's --params) wins over e_Params.
    EXPECT_EQ(runClientApplication(ws, prompter, waitToEnd, QStringLiteral("-plik:%2:s")), ClientImport::Ran);
    EXPECT_EQ(clientArgumentsSeen(dir.path()), QStringList{"-plik:" + exchange});
}

// A batch file runs through cmd.exe, which reads its line once more: blanks and Polish letters in
// the values pass, a character cmd.exe would act on stops the start with the value named.
TEST(ClientApp, BatchFileClientGetsItsValuesOrIsNotStarted)
{
#ifndef Q_OS_WIN
    GTEST_SKIP() << "Windows only: batch files";
#else
    QTemporaryDir dir;
    // The blank in the folder's name puts one in both the client's path and the exchange file's,
    // the case that has to pass.
    const QString folder = dir.filePath(QStringLiteral("Biuro Rachunkowe"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString program = clientScriptPath(folder, QStringLiteral("eksport"));
    ASSERT_TRUE(writeClientScript(program, clientWritesOk()));
    const QString exchange = folder + QStringLiteral("/wymiana danych 2016.txt");
    Workspace ws;
    setClient(ws, program, exchange);
    RecordingPrompter prompter;
    EXPECT_EQ(runClientApplication(ws, prompter, waitToEnd), ClientImport::Ran) << prompter.last().toStdString();
    EXPECT_EQ(clientArgumentsSeen(folder),
              QStringList({"-JPK_KR", "-od:01-01-2016", "-do:31-12-2016", "-plik:" + exchange}));
    EXPECT_TRUE(QFile::exists(exchange));

    // Clears the record of the good run, so the check after the loop shows that none of the three
    // names let the client start.
    QFile::remove(folder + QStringLiteral("/args.txt"));
    // One name for each of "&", "%" and "^". They are valid in Windows file names but mean
    // something to cmd.exe.
    for (const QString& name : {QStringLiteral("a&b.txt"), QStringLiteral("100%.txt"), QStringLiteral("x^y.txt")}) {
        setClient(ws, program, folder + u'/' + name);
        prompter.entries.clear();
        EXPECT_EQ(runClientApplication(ws, prompter, waitToEnd), ClientImport::NotStarted) << name.toStdString();
        EXPECT_TRUE(prompter.last().contains(u"cmd.exe")) << prompter.last().toStdString();
        // The message has to hold the name itself, so that the user can see which value to change.
        EXPECT_TRUE(prompter.last().contains(name)) << prompter.last().toStdString();
    }
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/args.txt")));
#endif
}
