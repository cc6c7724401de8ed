#include "clientapp.h"

#include "core/platform.h"
#include "core/prompter.h"
#include "core/workspace.h"

#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <memory>
#include <vector>

namespace tabulo {

std::optional<ClientInputProblem> checkClientInputs(const Workspace& ws)
{
    using Input = ClientInputProblem::Input;
    const QString program = ws.text(Setting::ClientProgram);
    if (program.isEmpty())
        return ClientInputProblem{Input::Program, QStringLiteral("Uzupełnij ścieżkę dostępu do wywoływanej aplikacji")};
    // A folder is no program, whatever its name.
    const QFileInfo info(program);
    if (!info.exists() || info.isDir())
        return ClientInputProblem{Input::Program,
                                  QStringLiteral("Niepoprawna ścieżka dostępu do aplikacji jaka ma zostać wywołana")};
    if (ws.text(Setting::ExchangeFile).isEmpty())
        return ClientInputProblem{Input::ExchangeFile, QStringLiteral("Wprowadź nazwę pliku wymiany danych")};
    if (!ws.headerDate(u"DataOd"))
        return ClientInputProblem{Input::DateFrom, QStringLiteral("Uzupełnij \"Datę od\"")};
    if (!ws.headerDate(u"DataDo"))
        return ClientInputProblem{Input::DateTo, QStringLiteral("Uzupełnij \"Datę do\"")};
    return std::nullopt;
}

QString FormatujDate(const Workspace& ws, const QDate& date)
{
    switch (ws.choice(Setting::DateFormat)) {
    case 0:
        return date.toString(u"dd-MM-yyyy");
    case 1:
        return date.toString(u"yyyy-MM-dd");
    case 2:
        return date.toString(u"ddMMyyyy");
    case 3:
        return date.toString(u"yyyyMMdd");
    default:
        return QLocale::system().toString(date, QLocale::ShortFormat);
    }
}

namespace {

// One argument with its placeholders filled. The sequences follow the format texts the
// template's users know: "%" [index ":"] ["-"] [width] ["." precision] "s", and "%%"; every
// value is a text, so any other conversion does not fit its argument.
std::optional<QString> formatArgument(const QString& arg, const QStringList& values, const QString& pattern,
                                      int& next, QString* error)
{
    const auto invalid = [&] {
        *error = QStringLiteral("Niepoprawny lub niezgodny z argumentem format \"%1\"").arg(pattern);
        return std::nullopt;
    };
    const auto number = [&](qsizetype& i) -> std::optional<int> {
        if (i >= arg.size() || !arg[i].isDigit())
            return std::nullopt;
        qint64 n = 0;
        for (; i < arg.size() && arg[i].isDigit(); ++i)
            n = std::min<qint64>(n * 10 + arg[i].digitValue(), 1'000'000);
        return static_cast<int>(n);
    };

    QString out;
    out.reserve(arg.size());
    for (qsizetype i = 0; i < arg.size(); ++i) {
        if (arg[i] != u'%') {
            out += arg[i];
            continue;
        }
        if (++i >= arg.size())
            return invalid();
        if (arg[i] == u'%') {
            out += u'%';
            continue;
        }
        std::optional<int> width = number(i);
        int index = next;
        if (width && i < arg.size() && arg[i] == u':') {
            index = *width;
            width.reset();
            ++i;
        }
        bool left = false;
        if (!width && i < arg.size() && arg[i] == u'-') {
            left = true;
            ++i;
        }
        if (!width)
            width = number(i);
        std::optional<int> precision;
        if (i < arg.size() && arg[i] == u'.') {
            ++i;
            precision = number(i);
            if (!precision)
                return invalid();
        }
        if (i >= arg.size() || arg[i].toLower() != u's')
            return invalid();
        if (index >= values.size()) {
            *error = QStringLiteral("Brak argumentu dla formatu \"%1\"").arg(pattern);
            return std::nullopt;
        }
        next = index + 1;
        QString value = values[index];
        if (precision)
            value.truncate(*precision);
        if (width && *width > value.size())
            value = left ? value.leftJustified(*width) : value.rightJustified(*width);
        out += value;
    }
    return out;
}

// Clients whose wait was given up: they may still be writing their file, and deleting their
// process object would kill them, so the objects stay until the program ends.
std::vector<QProcess*>& abandonedClients()
{
    static std::vector<QProcess*> clients;
    return clients;
}

} // namespace

std::optional<QStringList> clientArguments(const QString& pattern, const QStringList& values, QString* error)
{
    QString ignored;
    if (!error)
        error = &ignored;
    QStringList arguments;
    int next = 0; // the value of a placeholder without an index, counted over the whole template
    for (const QString& arg : QProcess::splitCommand(pattern)) {
        std::optional<QString> filled = formatArgument(arg, values, pattern, next, error);
        if (!filled)
            return std::nullopt;
        arguments.push_back(*filled);
    }
    return arguments;
}

ClientRun UruchomIPoczekaj(const QString& program, const QStringList& arguments, Prompter& prompter,
                           const ClientWait& wait, bool outputToStderr)
{
    auto process = std::make_unique<QProcess>();
    // The file as named, never looked up on the search path.
    if (const QString refused = platform::prepareProgram(*process, QFileInfo(program).absoluteFilePath(), arguments);
        !refused.isEmpty()) {
        prompter.error(refused);
        return ClientRun::NotStarted;
    }
    // Nothing to answer: a client that reads its input gets its end at once instead of waiting.
    process->setStandardInputFile(QProcess::nullDevice());
    // Its output goes where this program's goes, never into a pipe that would break once the
    // program ends before the client does.
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    if (outputToStderr)
        platform::sendChildOutputToStderr(*process);
    process->start(QIODevice::ReadOnly);
    if (!process->waitForStarted(-1)) {
        prompter.error(process->errorString());
        return ClientRun::NotStarted;
    }
    wait(*process);
    if (process->state() != QProcess::NotRunning) {
        process->disconnect();
        abandonedClients().push_back(process.release());
        return ClientRun::Abandoned;
    }
    return ClientRun::Ended;
}

ClientImport runClientApplication(const Workspace& ws, Prompter& prompter, const ClientWait& wait,
                                  const std::optional<QString>& pattern, bool outputToStderr)
{
    const QString program = ws.text(Setting::ClientProgram);
    const auto date = [&](QStringView element) {
        const std::optional<QDate> d = ws.headerDate(element);
        return d ? FormatujDate(ws, *d) : QString();
    };
    QString error;
    const std::optional<QStringList> arguments =
        clientArguments(pattern.value_or(ws.text(Setting::ClientParameters)),
                        {date(u"DataOd"), date(u"DataDo"), ws.text(Setting::ExchangeFile)}, &error);
    if (!arguments) {
        prompter.error(QStringLiteral("Błąd wywołania polecenia %1,\r\n%2").arg(program, error));
        return ClientImport::BadTemplate;
    }
    switch (UruchomIPoczekaj(program, *arguments, prompter, wait, outputToStderr)) {
    case ClientRun::NotStarted:
        return ClientImport::NotStarted;
    case ClientRun::Abandoned:
        return ClientImport::Abandoned;
    case ClientRun::Ended:
        break;
    }
    return ClientImport::Ran;
}

} // namespace tabulo
