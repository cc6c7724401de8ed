#include "platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QStringDecoder>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <mutex>
#include <new>

#include <windows.h>

namespace tabulo::platform {

namespace {

const QString kFolderName = QStringLiteral("Tabulo");

std::wstring wide(const QString& path) { return QDir::toNativeSeparators(path).toStdWString(); }

// A handle for reading a file's attributes only: any file can be opened so, folders and files in
// use by others too.
HANDLE openForAttributes(const QString& path, bool followLink)
{
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    return CreateFileW(wide(path).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, flags, nullptr);
}

FileIdentity identityOf(HANDLE h)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (h == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(h, &info))
        return {};
    return {info.dwVolumeSerialNumber,
            (std::uint64_t(info.nFileIndexHigh) << 32) | std::uint64_t(info.nFileIndexLow), true};
}

} // namespace

char* mapPages(std::size_t length, bool, std::size_t)
{
    // Windows cannot give back part of a block, so it is not trimmed to a huge-page boundary;
    // huge pages there need a privilege that a user's program does not have anyway.
    void* p = VirtualAlloc(nullptr, length, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (!p)
        throw std::bad_alloc();
    return static_cast<char*>(p);
}

void unmapPages(char* block, std::size_t) noexcept { VirtualFree(block, 0, MEM_RELEASE); }

void adviseHugePages(void*, std::size_t) noexcept {}

std::array<char16_t, 256> codePageTable(int codePage)
{
    // Qt has no converters of its own for these here (no ICU), but Windows has.
    std::array<char16_t, 256> table{};
    for (int b = 0; b < 256; ++b) {
        const char byte = static_cast<char>(b);
        wchar_t c = 0;
        const int n = MultiByteToWideChar(static_cast<UINT>(codePage), MB_ERR_INVALID_CHARS, &byte, 1, &c, 1);
        table[static_cast<size_t>(b)] = n == 1 ? static_cast<char16_t>(c) : u'\uFFFD';
    }
    return table;
}

std::optional<QString> decodeNamed(const QByteArray& name, const QByteArray& bytes)
{
    if (QStringDecoder decoder(name.constData()); decoder.isValid())
        return QString(decoder.decode(bytes));
    // Qt knows the Unicode forms and Latin-1 only; the code pages are Windows's.
    const QByteArray n = name.toLower();
    UINT codePage = 0;
    bool ok = false;
    if (n.startsWith("iso-8859-")) {
        const int part = n.mid(9).toInt(&ok);
        codePage = ok && part > 0 && part < 16 ? static_cast<UINT>(28590 + part) : 0;
    } else if (n.startsWith("windows-") || n.startsWith("cp") || n.startsWith("ibm")) {
        codePage = n.mid(n.startsWith("windows-") ? 8 : n.startsWith("cp") ? 2 : 3).toUInt(&ok);
    }
    if (!ok || codePage == 0 || !IsValidCodePage(codePage))
        return std::nullopt;
    if (bytes.isEmpty())
        return QString();
    const int length = MultiByteToWideChar(codePage, 0, bytes.constData(), static_cast<int>(bytes.size()), nullptr, 0);
    QString text(length, Qt::Uninitialized);
    MultiByteToWideChar(codePage, 0, bytes.constData(), static_cast<int>(bytes.size()),
                        reinterpret_cast<wchar_t*>(text.data()), length);
    return text;
}

QString englishErrorText(int errnum)
{
    // The C runtime's texts are English whatever the system's language.
    return QString::fromLocal8Bit(std::strerror(errnum));
}

QString specialFileKind(const QString& path)
{
    const HANDLE h = openForAttributes(path, true);
    if (h == INVALID_HANDLE_VALUE)
        return {};
    QString kind;
    switch (GetFileType(h)) {
    case FILE_TYPE_CHAR:
        kind = QStringLiteral("urządzenie");
        break;
    case FILE_TYPE_PIPE:
        kind = QStringLiteral("kolejka FIFO");
        break;
    case FILE_TYPE_DISK: {
        BY_HANDLE_FILE_INFORMATION info{};
        if (GetFileInformationByHandle(h, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            kind = QStringLiteral("folder");
        break;
    }
    default:
        kind = QStringLiteral("plik specjalny");
    }
    CloseHandle(h);
    return kind;
}

FileIdentity openFileIdentity(int fd, bool* named)
{
    if (named)
        *named = true; // Windows has no open files without a name
    if (fd < 0)
        return {};
    return identityOf(reinterpret_cast<HANDLE>(_get_osfhandle(fd)));
}

FileIdentity fileIdentity(const QString& path)
{
    const HANDLE h = openForAttributes(path, false);
    const FileIdentity id = identityOf(h);
    if (h != INVALID_HANDLE_VALUE)
        CloseHandle(h);
    return id;
}

std::optional<FileStamp> openFileStamp(int fd)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (fd < 0 || !GetFileInformationByHandle(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), &info))
        return std::nullopt;
    return FileStamp{std::int64_t((std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow),
                     std::int64_t((std::uint64_t(info.ftLastWriteTime.dwHighDateTime) << 32)
                                  | info.ftLastWriteTime.dwLowDateTime)};
}

QByteArray removalPath(const QString& path) { return QDir::toNativeSeparators(path).toUtf8(); }

std::intptr_t systemHandle(int fd) { return fd < 0 ? -1 : _get_osfhandle(fd); }

void removeFileNow(const char* path, std::intptr_t handle) noexcept
{
    // An open file cannot be removed; the program ends right after, so its handle is not needed.
    if (handle != -1)
        CloseHandle(reinterpret_cast<HANDLE>(handle));
    wchar_t name[4096];
    if (MultiByteToWideChar(CP_UTF8, 0, path, -1, name, 4096) > 0)
        DeleteFileW(name);
}

void ignoreFileSizeLimitSignal() {}

namespace {

void (*g_cleanup)() noexcept = nullptr;
std::atomic<bool> g_closePending{false};
std::mutex g_closeMutex;
QPointer<QObject> g_closeContext;
std::function<void()> g_close;

// The status a POSIX shell would show for the signal of the same meaning: 128+N.
UINT exitStatus(DWORD event)
{
    switch (event) {
    case CTRL_CLOSE_EVENT:
        return 128 + 1; // SIGHUP
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        return 128 + 15; // SIGTERM
    default:
        return 128 + 2; // SIGINT
    }
}

[[noreturn]] void cleanUpAndDie(DWORD event)
{
    if (g_cleanup)
        g_cleanup();
    // The handler runs on a thread of its own while the program goes on: ending it at once keeps
    // the main thread from writing further into files just removed.
    TerminateProcess(GetCurrentProcess(), exitStatus(event));
    ExitProcess(exitStatus(event));
}

BOOL WINAPI onInterrupt(DWORD event) { cleanUpAndDie(event); }

void postClose()
{
    const std::lock_guard lock(g_closeMutex);
    if (g_closeContext && g_close)
        QMetaObject::invokeMethod(g_closeContext, g_close, Qt::QueuedConnection);
}

BOOL WINAPI onCloseRequest(DWORD event)
{
    if (g_closePending.exchange(true))
        cleanUpAndDie(event);
    postClose();
    // After the handler of a closed console returns, the system ends the program: it waits
    // here while the window closes and the program ends by itself.
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        Sleep(INFINITE);
    return TRUE;
}

} // namespace

void onInterruptCleanUpAndExit(void (*cleanup)() noexcept)
{
    g_cleanup = cleanup;
    SetConsoleCtrlHandler(onInterrupt, TRUE);
}

bool catchCloseRequests(void (*cleanup)() noexcept)
{
    // The desktop program's window gets the system's requests to close as close events; a console
    // it was started from sends its own.
    g_cleanup = cleanup;
    return SetConsoleCtrlHandler(onCloseRequest, TRUE) != 0;
}

void closeOnInterrupt(QObject* context, std::function<void()> close)
{
    {
        const std::lock_guard lock(g_closeMutex);
        g_closeContext = context;
        g_close = std::move(close);
    }
    // A request that came before there was a window to close waits for it, as the pipe keeps it
    // on POSIX.
    if (g_closePending.load())
        postClose();
}

QString prepareProgram(QProcess& process, const QString& program, const QStringList& arguments)
{
    const QString suffix = QFileInfo(program).suffix().toLower();
    if (suffix != u"bat" && suffix != u"cmd") {
        process.setProgram(program);
        process.setArguments(arguments);
        return {};
    }
    // cmd.exe reads the line once more, so a character it gives a meaning to would change the
    // command (or run another one): such a value is refused, not escaped.
    static const QString kSpecial = QStringLiteral("%^&|<>\"\r\n");
    const auto refused = [&](const QString& value) -> QString {
        for (const QChar c : value)
            if (kSpecial.contains(c)) {
                const QString shown = c == u'\r' ? QStringLiteral("CR") : c == u'\n' ? QStringLiteral("LF") : QString(c);
                return QStringLiteral("Wartość \"%1\" zawiera znak %2, którego cmd.exe nie przekaże plikowi %3 bez "
                                      "zmian; nie uruchomiono programu")
                    .arg(value, shown, QDir::toNativeSeparators(program));
            }
        return {};
    };
    QString line = QLatin1Char('"') + QDir::toNativeSeparators(program) + QLatin1Char('"');
    if (const QString why = refused(program); !why.isEmpty())
        return why;
    for (const QString& a : arguments) {
        if (const QString why = refused(a); !why.isEmpty())
            return why;
        line += QStringLiteral(" \"") + a + QLatin1Char('"');
    }
    const QString system = qEnvironmentVariable("SystemRoot", QStringLiteral("C:\\Windows"));
    process.setProgram(system + QStringLiteral("\\System32\\cmd.exe"));
    process.setArguments({});
    // /d: no AutoRun commands; /s: only the outer quotes are taken away.
    process.setNativeArguments(QStringLiteral("/d /s /c \"") + line + QLatin1Char('"'));
    return {};
}

void sendChildOutputToStderr(QProcess& process)
{
    process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments* args) {
        // The forwarded error handle is already the child's own copy of this program's.
        args->startupInfo->dwFlags |= STARTF_USESTDHANDLES;
        args->startupInfo->hStdOutput = args->startupInfo->hStdError;
        args->inheritHandles = TRUE;
    });
}

QString standardInputPath() { return {}; }

void useBinaryStandardStreams()
{
    for (const int fd : {0, 1, 2})
        _setmode(fd, _O_BINARY);
}

namespace {

// Standard output or error: a console gets UTF-16 through WriteConsoleW, which shows every
// Polish letter whatever the console's code page; a file or a pipe gets the UTF-8 bytes.
class StandardStream final : public QIODevice
{
public:
    explicit StandardStream(int fd) : m_file(fd == 2 ? stderr : stdout)
    {
        // The C runtime's handle first: a window program that attached to a console reopened its
        // streams there without the process's standard handles knowing.
        for (const HANDLE h : {reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(m_file))),
                               GetStdHandle(fd == 2 ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE)}) {
            DWORD mode = 0;
            if (h != INVALID_HANDLE_VALUE && h != nullptr && GetConsoleMode(h, &mode)) {
                m_console = h;
                break;
            }
        }
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        if (!m_console) {
            const auto n = static_cast<std::size_t>(size);
            return std::fwrite(data, 1, n, m_file) == n && std::fflush(m_file) == 0 ? size : -1;
        }
        const QString text = m_pieces.feed(data, static_cast<std::size_t>(size));
        const auto* chars = reinterpret_cast<const wchar_t*>(text.utf16());
        qsizetype left = text.size();
        while (left > 0) {
            DWORD written = 0;
            if (!WriteConsoleW(m_console, chars, static_cast<DWORD>(std::min<qsizetype>(left, 8192)), &written, nullptr)
                || written == 0)
                return -1;
            chars += written;
            left -= written;
        }
        return size;
    }

private:
    FILE* m_file;
    HANDLE m_console = nullptr;
    Utf8Pieces m_pieces;
};

} // namespace

QIODevice& standardStream(int fd)
{
    // Made once, never closed: the streams belong to the process.
    static StandardStream* streams[3] = {};
    StandardStream*& s = streams[fd == 2 ? 2 : 1];
    if (!s)
        s = new StandardStream(fd == 2 ? 2 : 1);
    return *s;
}

bool attachParentConsole()
{
    const auto leads = [](DWORD which) {
        const HANDLE h = GetStdHandle(which);
        return h != nullptr && h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_UNKNOWN;
    };
    // Output redirected to a file or a pipe already leads there.
    if (leads(STD_OUTPUT_HANDLE))
        return true;
    if (!AttachConsole(ATTACH_PARENT_PROCESS))
        return false;
    FILE* ignored = nullptr;
    if (!leads(STD_OUTPUT_HANDLE))
        freopen_s(&ignored, "CONOUT$", "w", stdout);
    if (!leads(STD_ERROR_HANDLE))
        freopen_s(&ignored, "CONOUT$", "w", stderr);
    return true;
}

InstallFolders installFolders(const QString& binDir)
{
    if (!QFileInfo(QDir(binDir).filePath(QString::fromLatin1(kInstalledMarker))).isFile())
        return {binDir, binDir, false};
    // The settings roam with the user; the schemas and their cache stay on the machine.
    const auto folder = [&](const char* variable) {
        const QString base = qEnvironmentVariable(variable);
        return base.isEmpty() ? binDir : QDir(QDir::fromNativeSeparators(base)).filePath(kFolderName);
    };
    return {folder("APPDATA"), folder("LOCALAPPDATA"), true};
}

QStringList systemConfigFolders()
{
    const QString base = qEnvironmentVariable("PROGRAMDATA");
    if (base.isEmpty())
        return {};
    return {QDir(QDir::fromNativeSeparators(base)).filePath(kFolderName)};
}

} // namespace tabulo::platform
