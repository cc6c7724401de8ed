#include "filewrite.h"

#include "platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <atomic>
#include <cerrno>
#include <cstring>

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
#ifdef EDQUOT
    {EDQUOT, u"Przekroczono przydział miejsca na dysku"},
#endif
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
#ifdef ETXTBSY
    {ETXTBSY, u"Plik jest w użyciu"},
#endif
};

const char16_t* knownText(int errnum)
{
    for (const auto& k : kKnownErrors)
        if (k.errnum == errnum)
            return k.text;
    return nullptr;
}

// The list of live temporary files: fixed slots of plain bytes, so that a signal handler may
// read it. A slot is taken (1), then filled and published (2), and freed (0) when done.
constexpr int kSlots = 16;
constexpr size_t kPathBytes = 4096;
struct Slot
{
    std::atomic<int> state{0};
    char path[kPathBytes]{};
    std::intptr_t handle = -1;
};
Slot g_slots[kSlots];
static_assert(std::atomic<int>::is_always_lock_free);

int publish(const QByteArray& path, std::intptr_t handle)
{
    if (path.isEmpty() || static_cast<size_t>(path.size()) >= kPathBytes)
        return -1;
    for (int i = 0; i < kSlots; ++i) {
        int expected = 0;
        if (g_slots[i].state.compare_exchange_strong(expected, 1)) {
            std::memcpy(g_slots[i].path, path.constData(), static_cast<size_t>(path.size()) + 1);
            g_slots[i].handle = handle;
            g_slots[i].state.store(2);
            return i;
        }
    }
    return -1;
}

// The named temporary file an open QSaveFile writes to: the one beside the target that is the
// file of the open handle. A file without a name (Linux's O_TMPFILE) has none to remove.
QString namedTempOf(const QSaveFile& file)
{
    bool named = false;
    const platform::FileIdentity open = platform::openFileIdentity(file.handle(), &named);
    if (!open.valid || !named)
        return {};
    const QFileInfo target(file.fileName());
    const QDir dir = target.absoluteDir();
    const QStringList candidates = dir.entryList({target.fileName() + QStringLiteral(".*")},
                                                 QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : candidates)
        if (platform::fileIdentity(dir.filePath(name)) == open)
            return dir.filePath(name);
    return {};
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
        const QString english = platform::englishErrorText(k.errnum);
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

TempFileGuard::TempFileGuard(const QSaveFile& file)
{
    m_path = namedTempOf(file);
    if (!m_path.isEmpty())
        m_slot = publish(platform::removalPath(m_path), platform::systemHandle(file.handle()));
}

TempFileGuard::~TempFileGuard()
{
    if (m_slot >= 0)
        g_slots[m_slot].state.store(0);
}

QString TempFileGuard::path() const
{
    return m_slot >= 0 ? m_path : QString();
}

void removeLiveTempFiles() noexcept
{
    for (auto& slot : g_slots)
        if (slot.state.load() == 2)
            platform::removeFileNow(slot.path, slot.handle);
}

void installTempFileCleanup() { platform::onInterruptCleanUpAndExit(removeLiveTempFiles); }

} // namespace tabulo
