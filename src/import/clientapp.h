#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QProcess;

namespace tabulo {

class Workspace;
class Prompter;

/// The first input of the client-application import that is missing: the control to fix, the
/// page it sits on and the message.
struct ClientInputProblem
{
    /// The input at fault: a setting (the program, the exchange file) or a header date.
    enum class Input { Program, ExchangeFile, DateFrom, DateTo } input;
    QString message;
};

/// Checks the inputs of the client-application import in their order; nothing when all are there.
[[nodiscard]] std::optional<ClientInputProblem> checkClientInputs(const Workspace& ws);

/// A date as the client application expects it: by the chosen date format, or the
/// system's short date format when none is chosen.
[[nodiscard]] QString FormatujDate(const Workspace& ws, const QDate& date);

/// The parameter template as the client's arguments: split into arguments first (blanks
/// separate, double quotes group), then "%0:s", "%1:s", "%2:s" ... of each argument replaced by
/// the values, so that a value stays inside its argument whatever it holds. Nothing, with
/// the reason in error, for a placeholder without its value or a malformed "%" sequence.
[[nodiscard]] std::optional<QStringList> clientArguments(const QString& pattern, const QStringList& values,
                                                         QString* error);

/// Waits for a started client until it ends or the wait is given up (the program closes).
using ClientWait = std::function<void(QProcess&)>;

enum class ClientRun
{
    Ended,      ///< the client ran and has ended (its exit code is not looked at)
    NotStarted, ///< it could not be started; the system's text has been shown
    Abandoned,  ///< the wait was given up; the client goes on running
};

/// Starts the program (no shell; the working directory is inherited) with the arguments and
/// waits by wait. With outputToStderr the client's standard output goes to this program's
/// standard error (the batch program keeps its own output clean).
ClientRun UruchomIPoczekaj(const QString& program, const QStringList& arguments, Prompter& prompter,
                           const ClientWait& wait, bool outputToStderr = false);

enum class ClientImport
{
    BadTemplate, ///< the parameters could not be built; nothing was started
    NotStarted,  ///< the client could not be started; nothing was imported
    Abandoned,   ///< the wait was given up; nothing was imported
    Ran,         ///< the client has ended; the exchange file is to be imported
};

/// Builds the parameters from e_Params (or the given template) and runs the client of the
/// settings for the period of DataOd/DataDo. Call after checkClientInputs; on Ran, the
/// exchange file (Setting::ExchangeFile) is imported as a common file (ImportujWszystko).
ClientImport runClientApplication(const Workspace& ws, Prompter& prompter, const ClientWait& wait,
                                  const std::optional<QString>& pattern = std::nullopt,
                                  bool outputToStderr = false);

} // namespace tabulo
