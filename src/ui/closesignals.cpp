#include "closesignals.h"

#include "core/filewrite.h"

#include <QSocketNotifier>
#include <QWidget>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace tabulo::ui {

namespace {

// Only async-signal-safe calls are allowed in a handler, so it writes a byte into a pipe and the
// event loop does the closing.
int g_pipe[2] = {-1, -1};
std::atomic<bool> g_pending{false};

extern "C" void onCloseSignal(int sig)
{
    const int saved = errno;
    if (g_pending.exchange(true)) {
        removeLiveTempFiles();
        ::signal(sig, SIG_DFL);
        ::raise(sig);
    }
    const char byte = static_cast<char>(sig);
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

} // namespace

void catchCloseSignals()
{
    if (g_pipe[0] >= 0)
        return;
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        // Without the pipe the signals still leave no temporary files behind.
        installTempFileCleanup();
        return;
    }
    struct sigaction sa{};
    sa.sa_handler = onCloseSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (const int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &sa, nullptr);
}

void closeOnSignals(QWidget& window)
{
    if (g_pipe[0] < 0)
        return;
    auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] {
        char bytes[16];
        while (::read(g_pipe[0], bytes, sizeof bytes) > 0) {
        }
        window.close();
    });
}

} // namespace tabulo::ui
