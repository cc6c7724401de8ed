#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

class QIODevice;
class QObject;
class QProcess;

// The calls that only one operating system has, behind one interface: platform_posix.cpp and
// platform_windows.cpp implement it, and nothing above them needs to know which one runs.
namespace tabulo::platform {

// --- Memory -------------------------------------------------------------------------------------

/// The alignment that mapPages() gives a block for huge pages.
inline constexpr std::size_t kHugePage = std::size_t(2) << 20;

/// Maps length bytes of zeroed memory straight from the system, so that unmapPages() gives them
/// back at once. With hugePages the block (length a multiple of kHugePage) is aligned for huge
/// pages where the system has them, and marked for them from byte hugeFrom on. Throws
/// std::bad_alloc.
[[nodiscard]] char* mapPages(std::size_t length, bool hugePages, std::size_t hugeFrom = 0);
/// Gives back a whole block of mapPages() with the length it was made with.
void unmapPages(char* block, std::size_t length) noexcept;
/// Asks for huge pages under the whole 2 MiB pages of a large heap buffer; nothing where the
/// system has no such request.
void adviseHugePages(void* start, std::size_t length) noexcept;

// --- Text ---------------------------------------------------------------------------------------

/// The characters of the bytes of a single-byte code page (1250: Windows-1250, 852: DOS Latin 2),
/// from the system's own conversion; U+FFFD where the code page has no character.
[[nodiscard]] std::array<char16_t, 256> codePageTable(int codePage);

/// bytes decoded in the encoding of that name (as an XML declaration gives it, e.g. "iso-8859-2");
/// nothing when the system knows no such encoding.
[[nodiscard]] std::optional<QString> decodeNamed(const QByteArray& name, const QByteArray& bytes);

// --- Files --------------------------------------------------------------------------------------

/// The English text of a C library error number, whatever the program's locale.
[[nodiscard]] QString englishErrorText(int errnum);

/// What a name holds when it is no regular file (following a link): "folder", "kolejka FIFO",
/// "urządzenie", "gniazdo" or "plik specjalny"; empty for a regular or missing file.
[[nodiscard]] QString specialFileKind(const QString& path);

/// What a file is, whatever name it has: equal for two names of one file.
struct FileIdentity
{
    std::uint64_t volume = 0;
    std::uint64_t file = 0;
    bool valid = false;
    [[nodiscard]] bool operator==(const FileIdentity&) const = default;
};
/// The identity of the file open under a C library descriptor, and whether it has a name at all
/// (a file made without one, as Linux's O_TMPFILE makes it, has none to remove).
[[nodiscard]] FileIdentity openFileIdentity(int fd, bool* named = nullptr);
/// The identity of the file a name holds, the name itself when it is a link.
[[nodiscard]] FileIdentity fileIdentity(const QString& path);

/// The size and the modification time of an open file, to tell whether it changed meanwhile.
struct FileStamp
{
    std::int64_t size = 0;
    std::int64_t modified = 0; ///< in the system's finest unit
    [[nodiscard]] bool operator==(const FileStamp&) const = default;
};
[[nodiscard]] std::optional<FileStamp> openFileStamp(int fd);

/// A path and the open file behind it in a form that removeFileNow() can use without allocating:
/// kept in fixed buffers for a signal handler.
[[nodiscard]] QByteArray removalPath(const QString& path);
/// The system's handle behind a C library descriptor, kept with removalPath() (-1 when none).
[[nodiscard]] std::intptr_t systemHandle(int fd);
/// Removes the file of removalPath() right away, closing handle first where an open file cannot
/// be removed (Windows). Only async-signal-safe calls on POSIX.
void removeFileNow(const char* path, std::intptr_t handle) noexcept;

// --- Program end and interruption ---------------------------------------------------------------

/// A file-size limit then fails a write with an error instead of killing the program.
void ignoreFileSizeLimitSignal();
/// From now on an interruption (SIGINT, SIGHUP or SIGTERM; Ctrl+C, Ctrl+Break or the console
/// closed on Windows) runs cleanup and ends the program as the interruption would (status 128+N).
/// cleanup may only make the calls removeFileNow() makes.
void onInterruptCleanUpAndExit(void (*cleanup)() noexcept);
/// Catches interruptions from now on; they wait until closeOnInterrupt() names what they close.
/// Call first thing in main(), before any thread starts. True when they can be caught.
bool catchCloseRequests(void (*cleanup)() noexcept);
/// A caught interruption calls close on context's thread (a window closes as its close box does);
/// a second one, when the first did not end the program, runs the cleanup and ends the program.
void closeOnInterrupt(QObject* context, std::function<void()> close);

// --- Processes ----------------------------------------------------------------------------------

/// Sets up process to start program with arguments, each passed as one argument. On Windows a
/// batch file (.bat, .cmd) is run by "cmd.exe /d /c", which reads its line again: an argument
/// that would change that line (% ^ & | < > " or a line break) is refused, and the reason is
/// returned; empty when the process is ready to start.
[[nodiscard]] QString prepareProgram(QProcess& process, const QString& program, const QStringList& arguments);
/// Makes the standard output of the process, once started, go to this program's standard error.
void sendChildOutputToStderr(QProcess& process);

// --- Console ------------------------------------------------------------------------------------

/// The name under which standard input opens as a file ("/dev/stdin"); empty where it has none
/// (Windows), and what comes on it is then kept in a file before it is read.
[[nodiscard]] QString standardInputPath();
/// Standard input, output and error in binary mode: the bytes written are the bytes meant, no
/// CR added before LF (Windows).
void useBinaryStandardStreams();
/// A device over standard output (1) or standard error (2) that shows Polish letters on a console
/// (Windows: the text is given to the console as UTF-16) and writes the UTF-8 bytes unchanged to
/// a file or a pipe. Lives as long as the program.
[[nodiscard]] QIODevice& standardStream(int fd);
/// A program without a console of its own (the Windows desktop program) prints to the console it
/// was started from; true when standard output then leads somewhere.
bool attachParentConsole();

/// Turns UTF-8 bytes, which may arrive cut in the middle of a character, into whole characters
/// for a console: the part of a character at the end of one piece waits for the next.
class Utf8Pieces
{
public:
    /// The whole characters of what came so far and data; invalid bytes as U+FFFD.
    [[nodiscard]] QString feed(const char* data, std::size_t size);

private:
    QByteArray m_pending;
};

// --- Folders ------------------------------------------------------------------------------------

/// Where a program in binDir keeps its files.
struct InstallFolders
{
    /// The settings files: "JPK_KR1_Ustawienia.ini", the named configurations, "ustawienia.xml".
    QString config;
    /// The schema folder and its download cache.
    QString data;
    /// An installed program: the folders are the user's, not the program's.
    bool installed = false;
};
/// binDir itself for a program run from where it was built or unpacked; the user's folders for
/// an installed one (Linux: an installed layout with share/applications/tabulo.desktop; Windows:
/// the installer's marker file beside the program).
[[nodiscard]] InstallFolders installFolders(const QString& binDir);
/// The administrator's folders of defaults, copied at a user's first start.
[[nodiscard]] QStringList systemConfigFolders();
/// The name of the Windows installer's marker file beside tabulo.exe.
inline constexpr char kInstalledMarker[] = "installed.txt";

} // namespace tabulo::platform
