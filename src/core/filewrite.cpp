#include "filewrite.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <locale.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tabulo {

namespace {

struct KnownError
{
    int errnum;
    const char16_t* text;
};

// The causes a user can act on; the system gives them in English whatever the program speaks.
const KnownError kKnownErrors[] = {
    {ENOSPC, u"Brak miejsca na dysku"},
    {EDQUOT, u"Przekroczono przydział miejsca na dysku"},
    {EFBIG, u"Plik przekracza dopuszczalny rozmiar"},
    {EACCES, u"Brak uprawnień"},
    {EPERM, u"Operacja niedozwolona"},
    {EISDIR, u"To jest katalog"},
    {ENOTDIR, u"To nie jest katalog"},
    {EROFS, u"System plików jest tylko do odczytu"},
    {ENOENT, u"Nie ma takiego pliku ani katalogu"},
    {ENAMETOOLONG, u"Zbyt długa nazwa pliku"},
    {EIO, u"Błąd wejścia/wyjścia"},
    {EMFILE, u"Zbyt wiele otwartych plików"},
    {ETXTBSY, u"Plik jest w użyciu"},
};

const char16_t* knownText(int errnum)
{
    for (const auto& k : kKnownErrors)
        if (k.errnum == errnum)
            return k.text;
    return nullptr;
}

// The English text of errnum, whatever the locale of the program.
QString englishText(int errnum)
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return QString::fromLocal8Bit(c ? strerror_l(errnum, c) : std::strerror(errnum));
}

// The list of live temporary files: fixed slots of plain bytes, so that a signal handler may
// read it. A slot is taken (1), then filled and published (2), and freed (0) when done.
constexpr int kSlots = 16;
constexpr size_t kPathBytes = 4096;
struct Slot
{
    std::atomic<int> state{0};
    char path[kPathBytes]{};
};
Slot g_slots[kSlots];
static_assert(std::atomic<int>::is_always_lock_free);

int publish(const QByteArray& path)
{
    if (path.isEmpty() || static_cast<size_t>(path.size()) >= kPathBytes)
        return -1;
    for (int i = 0; i < kSlots; ++i) {
        int expected = 0;
        if (g_slots[i].state.compare_exchange_strong(expected, 1)) {
            std::memcpy(g_slots[i].path, path.constData(), static_cast<size_t>(path.size()) + 1);
            g_slots[i].state.store(2);
            return i;
        }
    }
    return -1;
}

// The named temporary file an open QSaveFile writes to: the one beside the target whose inode
// is that of the open handle. A file without a link (O_TMPFILE) has no name to remove.
QByteArray namedTempOf(const QSaveFile& file)
{
    struct stat open{};
    if (file.handle() < 0 || ::fstat(file.handle(), &open) != 0 || open.st_nlink == 0)
        return {};
    const QFileInfo target(file.fileName());
    const QDir dir = target.absoluteDir();
    const QStringList candidates = dir.entryList({target.fileName() + QStringLiteral(".*")},
                                                 QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : candidates) {
        const QByteArray path = QFile::encodeName(dir.filePath(name));
        struct stat st{};
        if (::lstat(path.constData(), &st) == 0 && st.st_ino == open.st_ino && st.st_dev == open.st_dev)
            return path;
    }
    return {};
}

extern "C" void cleanupAndDie(int sig)
{
    const int saved = errno;
    removeLiveTempFiles();
    // The default action then ends the program as the signal would have.
    ::signal(sig, SIG_DFL);
    ::raise(sig);
    errno = saved;
}

} // namespace

QString systemErrorText(int errnum)
{
    if (const char16_t* text = knownText(errnum))
        return QString::fromUtf16(text);
    return QString::fromLocal8Bit(std::strerror(errnum));
}

QString systemTextsInPolish(QString text)
{
    // Qt's own wording of some of the same causes.
    static const struct
    {
        const char* english;
        int errnum;
    } qtTexts[] = {{"Filename refers to a directory", EISDIR}, {"Partial write. Partition full?", ENOSPC}};
    for (const auto& q : qtTexts) {
        const QString english = QString::fromLatin1(q.english);
        for (const QString& form : {english, QCoreApplication::translate("QSaveFile", q.english),
                                    QCoreApplication::translate("QFSFileEngine", q.english)})
            if (text.contains(form))
                return text.replace(form, QString::fromUtf16(knownText(q.errnum)));
    }
    for (const auto& k : kKnownErrors) {
        const QString english = englishText(k.errnum);
        for (const QString& form : {english, QString::fromLocal8Bit(std::strerror(k.errnum)),
                                    QCoreApplication::translate("QIODevice", english.toUtf8().constData())})
            if (!form.isEmpty() && text.contains(form))
                return text.replace(form, QString::fromUtf16(k.text));
    }
    return text;
}


QString fileErrorText(const QFileDevice& file, int errnum)
{
    if (errnum != 0 && knownText(errnum))
        return systemErrorText(errnum);
    return systemTextsInPolish(file.errorString());
}

bool writeFileAtomically(const QString& path, QByteArrayView data, QString* reason)
{
    QSaveFile file(path);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly)) {
        if (reason)
            *reason = fileErrorText(file, errno);
        return false;
    }
    const TempFileGuard guard(file);
    // QSaveFile buffers small writes and flushes them only in commit, which does not look at
    // the flush's result: a full disk then put an empty or cut file in place of the old one.
    // So the flush is made and checked here, before anything is renamed.
    errno = 0;
    if (file.write(data.data(), data.size()) != data.size() || !file.flush()) {
        const int e = errno;
        if (reason)
            *reason = fileErrorText(file, e);
        file.cancelWriting();
        return false;
    }
    errno = 0;
    if (!file.commit()) {
        if (reason)
            *reason = fileErrorText(file, errno);
        return false;
    }
    return true;
}

TempFileGuard::TempFileGuard(const QSaveFile& file) : m_slot(publish(namedTempOf(file))) {}

TempFileGuard::~TempFileGuard()
{
    if (m_slot >= 0)
        g_slots[m_slot].state.store(0);
}

QString TempFileGuard::path() const
{
    return m_slot >= 0 ? QFile::decodeName(g_slots[m_slot].path) : QString();
}

void removeLiveTempFiles() noexcept
{
    for (auto& slot : g_slots)
        if (slot.state.load() == 2)
            ::unlink(slot.path);
}

void installTempFileCleanup()
{
    struct sigaction sa{};
    sa.sa_handler = cleanupAndDie;
    sigemptyset(&sa.sa_mask);
    for (const int sig : {SIGINT, SIGHUP, SIGTERM})
        ::sigaction(sig, &sa, nullptr);
}

} // namespace tabulo
