/*
 * Implements the platform layer on POSIX calls and Qt: page mapping, file identity, text decoding,
 * signals, child processes, standard streams and folders. Most functions stand alone, but the
 * closing ones share state: g_cleanup is what a dying process runs, and g_pipe carries a signal
 * from its handler to the event loop. So catchCloseRequests must run before closeOnInterrupt,
 * which does nothing without the pipe. From then on a first signal asks for a normal close, and a
 * second one cleans up and ends the process.
 */
#include "platform.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QProcess>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QStringDecoder>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <locale.h>
#include <new>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tabulo::platform {

namespace {

// The folder name under the user's and the system's folders. Chosen here rather than derived from
// the application's name, which is the window's caption.
const QString kFolderName = QStringLiteral("tabulo");

QString userFolder(QStandardPaths::StandardLocation location, const QString& fallback)
{
    const QString base = QStandardPaths::writableLocation(location);
    return base.isEmpty() ? fallback : QDir(base).filePath(kFolderName);
}

} // namespace

// With hugePages set, length must be a multiple of the page size, since the tail is unmapped from
// aligned + length and munmap takes only page-aligned addresses. hugeFrom is the offset where the
// huge-page advice begins; the part before it is left unadvised.
char* mapPages(std::size_t length, bool hugePages, std::size_t hugeFrom)
{
    // A huge-page block is mapped with room to spare and trimmed to its aligned part.
    const std::size_t mapped = hugePages ? length + kHugePage : length;
    void* p = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    auto* base = static_cast<char*>(p);
    if (!hugePages)
        return base;
    const auto address = reinterpret_cast<std::uintptr_t>(base);
    // The outer remainder turns a full kHugePage into 0 when base is already aligned; a base 4096
    // bytes past a boundary moves up by kHugePage - 4096. The shift stays below kHugePage, so
    // length bytes still fit in the mapping.
    char* aligned = base + (kHugePage - address % kHugePage) % kHugePage;
    if (aligned > base)
        munmap(base, static_cast<std::size_t>(aligned - base));
    if (aligned + length < base + mapped)
        munmap(aligned + length, static_cast<std::size_t>(base + mapped - (aligned + length)));
    if (length > hugeFrom)
        adviseHugePages(aligned + hugeFrom, length - hugeFrom);
    return aligned;
}

void unmapPages(char* block, std::size_t length) noexcept { munmap(block, length); }

void adviseHugePages([[maybe_unused]] void* start, [[maybe_unused]] std::size_t length) noexcept
{
#ifdef MADV_HUGEPAGE
    // Rounds the start up and the end down, so that only whole huge pages inside the range are
    // advised. The mask needs kHugePage to be a power of two, and a range without a whole huge
    // page gives to <= from and is skipped.
    const auto from = (reinterpret_cast<std::uintptr_t>(start) + kHugePage - 1) & ~(kHugePage - 1);
    const auto to = (reinterpret_cast<std::uintptr_t>(start) + length) & ~(kHugePage - 1);
    if (to > from)
        madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#endif
}

std::array<char16_t, 256> codePageTable(int codePage)
{
    std::array<char16_t, 256> table{};
    // Every number other than 852 selects windows-1250.
    QStringDecoder decoder(codePage == 852 ? "IBM852" : "windows-1250", QStringConverter::Flag::Stateless);
    for (int b = 0; b < 256; ++b) {
        const char byte = static_cast<char>(b);
        const QString s = decoder.isValid() ? decoder.decode(QByteArrayView(&byte, 1)) : QString();
        // U+FFFD marks a byte that does not decode to exactly one UTF-16 unit; without a converter
        // the whole table is filled with it.
        table[static_cast<size_t>(b)] = s.size() == 1 ? s.at(0).unicode() : u'\uFFFD';
    }
    return table;
}

// An empty optional means that Qt does not know the encoding's name; malformed bytes do not cause
// it.
std::optional<QString> decodeNamed(const QByteArray& name, const QByteArray& bytes)
{
    QStringDecoder decoder(name.constData());
    if (!decoder.isValid())
        return std::nullopt;
    return QString(decoder.decode(bytes));
}

QString englishErrorText(int errnum)
{
    // Created once and kept for the life of the process. Passing it to strerror_l leaves the
    // global locale alone; if it could not be made, the text may come in the user's language.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return QString::fromLocal8Bit(c ? strerror_l(errnum, c) : std::strerror(errnum));
}

// Empty for a regular file and also when stat fails, so a missing path does not count as special.
QString specialFileKind(const QString& path)
{
    struct stat st{};
    // stat follows a link: what counts is the node that would be read and replaced.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || S_ISREG(st.st_mode))
        return {};
    return S_ISDIR(st.st_mode)                          ? QStringLiteral("folder")
           : S_ISFIFO(st.st_mode)                       ? QStringLiteral("kolejka FIFO")
           : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? QStringLiteral("urządzenie")
           : S_ISSOCK(st.st_mode)                       ? QStringLiteral("gniazdo")
                                                        : QStringLiteral("plik specjalny");
}

FileIdentity openFileIdentity(int fd, bool* named)
{
    struct stat st{};
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return {};
    // A link count of 0 means that the open file no longer has a name in any folder. When fstat
    // fails, *named keeps its old value.
    if (named)
        *named = st.st_nlink != 0;
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), true};
}

// lstat does not follow a link, so a symbolic link gives its own identity, not that of the file an
// open descriptor reached through it.
FileIdentity fileIdentity(const QString& path)
{
    struct stat st{};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), true};
}

std::optional<FileStamp> openFileStamp(int fd)
{
    struct stat st{};
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return std::nullopt;
    // The time is in nanoseconds: 2 s and 5 ns give 2000000005.
    return FileStamp{st.st_size, std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// Encoded ahead of time, because the conversion allocates memory, which a signal handler must not
// do; removeFileNow then needs only unlink.
QByteArray removalPath(const QString& path) { return QFile::encodeName(path); }

std::intptr_t systemHandle(int fd) { return fd; }

void removeFileNow(const char* path, std::intptr_t) noexcept { ::unlink(path); }

// With the signal ignored, a write beyond the size limit fails with EFBIG instead of killing the
// process, so the writer can report it.
void ignoreFileSizeLimitSignal() { std::signal(SIGXFSZ, SIG_IGN); }

namespace {

void (*g_cleanup)() noexcept = nullptr;

// The signal being handled is blocked until its handler returns, so the raised one stays pending
// and ends the process only then.
extern "C" void cleanUpAndDie(int sig)
{
    const int saved = errno;
    if (g_cleanup)
        g_cleanup();
    // The default action then ends the program as the signal would have.
    ::signal(sig, SIG_DFL);
    ::raise(sig);
    errno = saved;
}

// Only async-signal-safe calls are allowed in a handler, so it writes a byte into a pipe and the
// event loop does the closing.
int g_pipe[2] = {-1, -1};
// Set by the first signal and not cleared here, so a second signal ends the process even if the
// normal close hangs.
std::atomic<bool> g_closePending{false};

extern "C" void onCloseSignal(int sig)
{
    const int saved = errno;
    if (g_closePending.exchange(true))
        cleanUpAndDie(sig);
    const char byte = static_cast<char>(sig);
    // The pipe is non-blocking, so a full one cannot hang the handler. A lost byte does no harm
    // then, as those already in the pipe wake the reader.
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

// SA_RESTART among the flags resumes system calls the signal interrupted, so work under way does
// not fail with EINTR while the close is pending.
void handle(void (*handler)(int), int flags)
{
    struct sigaction sa{};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = flags;
    for (const int sig : {SIGINT, SIGHUP, SIGTERM})
        ::sigaction(sig, &sa, nullptr);
}

} // namespace

void onInterruptCleanUpAndExit(void (*cleanup)() noexcept)
{
    g_cleanup = cleanup;
    handle(cleanUpAndDie, 0);
}

bool catchCloseRequests(void (*cleanup)() noexcept)
{
    g_cleanup = cleanup;
    // A repeated call only replaces the cleanup; the pipe and the handlers stay.
    if (g_pipe[0] >= 0)
        return true;
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        // Without the pipe the signals still leave no temporary files behind.
        handle(cleanUpAndDie, 0);
        return false;
    }
    handle(onCloseSignal, SA_RESTART);
    return true;
}

void closeOnInterrupt(QObject* context, std::function<void()> close)
{
    if (g_pipe[0] < 0)
        return;
    // A signal that came before this call left its byte in the pipe, so the notifier fires once
    // the event loop runs. As a child of context it is deleted together with it.
    auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [close = std::move(close)] {
        char bytes[16];
        // Empties the pipe, or the notifier would fire again for the same bytes; read ends the
        // loop with -1 once nothing is left. The values are not looked at.
        while (::read(g_pipe[0], bytes, sizeof bytes) > 0) {
        }
        close();
    });
}

QString prepareProgram(QProcess& process, const QString& program, const QStringList& arguments)
{
    process.setProgram(program);
    process.setArguments(arguments);
    return {};
}

void sendChildOutputToStderr(QProcess& process)
{
    // Runs in the child between fork and exec, after QProcess has set up its descriptors, so this
    // program's own output is not redirected.
    process.setChildProcessModifier([] { ::dup2(STDERR_FILENO, STDOUT_FILENO); });
}

QString standardInputPath() { return QStringLiteral("/dev/stdin"); }

void useBinaryStandardStreams() {}

QIODevice& standardStream(int fd)
{
    // Opened once, never closed: the descriptors belong to the process.
    static QFile* streams[3] = {};
    QFile*& f = streams[fd == 2 ? 2 : 1];
    if (!f) {
        f = new QFile;
        f->open(fd == 2 ? stderr : stdout, QIODevice::WriteOnly | QIODevice::Unbuffered,
                QFileDevice::DontCloseHandle);
    }
    return *f;
}

bool attachParentConsole() { return true; }

InstallFolders installFolders(const QString& binDir)
{
    const QDir bin(QDir::cleanPath(QDir(binDir).absolutePath()));
    const QString desktopEntry = bin.absoluteFilePath(QStringLiteral("../share/applications/tabulo.desktop"));
    // For /usr/bin the entry looked for is /usr/share/applications/tabulo.desktop. Both conditions
    // must hold, otherwise the program keeps its files beside the executable.
    if (bin.dirName() != u"bin" || !QFileInfo(desktopEntry).isFile())
        return {binDir, binDir, false};
    return {userFolder(QStandardPaths::GenericConfigLocation, binDir),
            userFolder(QStandardPaths::GenericDataLocation, binDir), true};
}

QStringList systemConfigFolders()
{
    QStringList dirs = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    // The user's own folder is in this list too and has to go, as only the system's are wanted;
    // the rest keep their order of precedence.
    dirs.removeAll(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    for (QString& d : dirs)
        d = QDir(d).filePath(kFolderName);
    return dirs;
}

} // namespace tabulo::platform
