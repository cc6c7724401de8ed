// The writer's cases that hold for every document: one suite over each document's description.

#include "jpktestutil.h"

#include "jpk/writer.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>
#include "posixonly.h"
#ifdef Q_OS_UNIX
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#endif

using namespace tabulo;
using namespace tabulo::jpk;
using namespace tabulo::jpktest;

namespace {

// Adapts one document to the suite below: the fixture takes spec() and fill() from it, the
// half-way failure test addRows(). A further document needs the same three static functions and a
// place in the Documents list.
struct Kr1
{
    static const DocumentSpec& spec() { return jpkKr1(); }
    static void fill(Workspace& ws) { fillSmallBooks(ws); }
    // Rows enough for a file of several megabytes.
    static void addRows(Workspace& ws, int n)
    {
        // A new row counts as finished only after post(), so each append() here is paired with one
        // before the next row starts.
        LedgerTable& k = ws.kontoZapis();
        for (int i = 0; i < n; ++i) {
            const qsizetype r = k.append();
            k.setString(r, k.fieldIndex(u"OpisZapisuMa"), QStringLiteral("Zapis numer %1 w księdze").arg(i));
            k.post();
        }
    }
};

// The same three functions for the other document. Its bulk rows go to a different table, since
// what matters to the tests is the size of the file and not the kind of row.
struct Pd
{
    static const DocumentSpec& spec() { return jpkKrPd(); }
    static void fill(Workspace& ws) { fillSmallPdBooks(ws); }
    static void addRows(Workspace& ws, int n)
    {
        LedgerTable& kon = ws.ledger(MappingTable::KON);
        for (int i = 0; i < n; ++i) {
            const qsizetype r = pdbooks::addRow(kon);
            pdbooks::set(kon, r, "T_1", QStringLiteral("KONTRAHENT-%1").arg(i));
            pdbooks::set(kon, r, "T_2", QStringLiteral("PL"));
            // The base is above the range of a 32-bit int, hence the LL suffix. With 20000 rows
            // the sum stays a ten-digit number, and each row gets a different one.
            pdbooks::set(kon, r, "T_3", QStringLiteral("%1").arg(5261040828LL + i));
        }
    }
};

template <class Document>
struct DocumentWriter : ::testing::Test
{
    QTemporaryDir dir;
    // The reference ws is bound to *owned, and members are initialised in declaration order, so
    // owned has to stay above ws.
    std::unique_ptr<Workspace> owned = std::make_unique<Workspace>(Document::spec());
    Workspace& ws = *owned;
    RecordingPrompter prompter;
    RecordingProgress progress;
    GenerateOptions options;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // A fixed clock makes the generated time stamp the same on every run.
        options.now = [] { return QDateTime(QDate(2026, 3, 31), QTime(10, 0, 0)); };
        Document::fill(ws);
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    GenerateStatus generate(const QString& name)
    {
        return generateAs(ws, name, prompter, progress, options);
    }
};

using Documents = ::testing::Types<Kr1, Pd>;
// Each test body below is compiled once for Kr1 and once for Pd. The fixture is a dependent base
// class there, which is why its members are reached through this->.
TYPED_TEST_SUITE(DocumentWriter, Documents);

} // namespace

TYPED_TEST(DocumentWriter, ExistingFileIsReplacedOnlyAfterYes)
{
    // The three stages build on each other: a No for old.xml, a No for a second file, then a Yes
    // for old.xml, whose old content is still there because the first stage did not touch it.
    ASSERT_TRUE(writeAll(this->path("old.xml"), "OLD"));
    this->prompter.answers = {false};
    EXPECT_EQ(this->generate(this->path("old.xml")), GenerateStatus::NotReplaced);
    EXPECT_EQ(readAll(this->path("old.xml")), QByteArray("OLD"));
    ASSERT_EQ(this->prompter.entries.size(), 1u);
    EXPECT_EQ(this->prompter.entries[0].kind, RecordingPrompter::Kind::Question);
    EXPECT_EQ(this->prompter.entries[0].title, QStringLiteral("Generowanie piku dla ") + QLatin1String(TypeParam::spec().systemCode));
    EXPECT_EQ(this->prompter.entries[0].text, QStringLiteral("Plik o podanej nazwie %1 istnieje, wymienić go na nowy "
                                                       "(nadpisać) ?")
                                            .arg(this->path("old.xml")));

    // A name corrected into another existing file needs its own Yes.
    ASSERT_TRUE(writeAll(this->path("old_2.xml"), "OLD2"));
    this->prompter.entries.clear();
    this->prompter.answers = {false};
    // The blank is corrected to an underscore, so this request ends at old_2.xml. The correction
    // is reported as well, so the question is looked for at the back of the entries and not at
    // index 0.
    EXPECT_EQ(this->generate(this->path("old 2.xml")), GenerateStatus::NotReplaced);
    EXPECT_EQ(readAll(this->path("old_2.xml")), QByteArray("OLD2"));
    EXPECT_EQ(this->prompter.entries.back().kind, RecordingPrompter::Kind::Question);

    this->prompter.answers = {true};
    EXPECT_EQ(this->generate(this->path("old.xml")), GenerateStatus::Written);
    EXPECT_TRUE(readAll(this->path("old.xml")).startsWith("<?xml"));
}

TYPED_TEST(DocumentWriter, FailedSaveKeepsThePreviousFileAndSaysWhy)
{
    // A folder where the file should be.
    ASSERT_TRUE(QDir(this->dir.path()).mkpath(QStringLiteral("taken.xml/inner")));
    // Every question gets a Yes, so the refusals below come from the file system state and not
    // from the user's answer.
    this->prompter.defaultAnswer = true;
    EXPECT_EQ(this->generate(this->path("taken.xml")), GenerateStatus::SaveError);
    EXPECT_TRUE(this->prompter.last().startsWith(QStringLiteral("Błąd zapisu JPK do:") + this->path("taken.xml") + u'\r'));
    EXPECT_TRUE(this->prompter.last().contains(u"folder")) << this->prompter.last().toStdString();
    // The folder in the way must survive with its contents; replacing it would have lost the inner
    // folder.
    EXPECT_TRUE(QFileInfo(this->path("taken.xml/inner")).isDir());
    // Progress has to be closed on the failure path too, not just after a successful save.
    EXPECT_TRUE(this->progress.finished);

    // A folder that cannot exist: its parent is a regular file.
    ASSERT_TRUE(writeAll(this->path("plain"), "PLAIN"));
    EXPECT_EQ(this->generate(this->path("plain/out.xml")), GenerateStatus::SaveError);
    EXPECT_TRUE(this->prompter.last().startsWith(QStringLiteral("Błąd zapisu JPK do:") + this->path("plain/out.xml") + u'\r'));
    EXPECT_TRUE(this->prompter.last().contains(u"nie istnieje albo nie jest folderem")) << this->prompter.last().toStdString();
    EXPECT_EQ(readAll(this->path("plain")), QByteArray("PLAIN"));
}

// A write that fails half way (the file size limit is hit): the previous file stays whole.
TYPED_TEST(DocumentWriter, WriteFailingHalfWayKeepsThePreviousFile)
{
    POSIX_ONLY("a file-size limit (setrlimit)");
#ifdef Q_OS_UNIX
    this->prompter.defaultAnswer = true;
    ASSERT_TRUE(writeAll(this->path("prev.xml"), "PREVIOUS"));
    // Both documents put at least 24 bytes of text into each row, so 20000 rows give 480000 bytes
    // or more even without markup, well past the limit of 262144 set below.
    TypeParam::addRows(this->ws, 20000);
    struct rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Copying the old limits keeps the hard limit as it was. Only the soft one is lowered, so an
    // ordinary user's process can raise it again afterwards.
    struct rlimit small = old;
    small.rlim_cur = 256 * 1024;
    // The default action of SIGXFSZ ends the process. With the signal ignored, the write that
    // crosses the limit returns an error, which the writer can then report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const GenerateStatus status = this->generate(this->path("prev.xml"));
    // The limit holds for the whole process, test output included, so it and the signal handler
    // are put back before the first check of the outcome.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(status, GenerateStatus::SaveError);
    EXPECT_TRUE(this->prompter.last().startsWith(QStringLiteral("Błąd zapisu JPK do:") + this->path("prev.xml") + u'\r'));
    EXPECT_EQ(readAll(this->path("prev.xml")), QByteArray("PREVIOUS"));
    QStringList left = QDir(this->dir.path()).entryList(QDir::Files);
    left.sort();
    EXPECT_EQ(left, (QStringList{"prev.xml"})); // no half-written file left behind
#endif
}

TYPED_TEST(DocumentWriter, NodesThatAreNoRegularFilesAreLeftAlone)
{
    POSIX_ONLY("FIFOs, devices and symbolic links made with mkfifo, mknod and symlink");
#ifdef Q_OS_UNIX
    struct Node
    {
        QString name;
        QString target; // what a symbolic link of that name leads to, if it is one
    };
    // Opening a FIFO for writing normally blocks until somebody reads from it, so a writer that
    // opened this one without looking at its type could hang.
    const QString fifo = this->path("kolejka");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    std::vector<Node> nodes{{fifo, {}}, {this->path("do_kolejki.xml"), fifo}};
    // A device of its own (only root may make one); otherwise a link to the system's null device,
    // which a user who is not root cannot replace anyway.
    const QString device = this->path("urzadzenie");
    // Without the privilege mknod fails and the device itself drops out of the list; the link
    // added next then leads elsewhere, so a device is tested in either case.
    if (mknod(QFile::encodeName(device).constData(), S_IFCHR | 0600, makedev(1, 7)) == 0)
        nodes.push_back({device, {}});
    nodes.push_back({this->path("do_urzadzenia.xml"), QFileInfo::exists(device) ? device : QStringLiteral("/dev/null")});

    this->prompter.defaultAnswer = true;
    for (const Node& n : nodes) {
        SCOPED_TRACE(n.name.toStdString());
        if (!n.target.isEmpty()) {
            ASSERT_TRUE(QFile::link(n.target, n.name));
        }
        // For a link the node to watch is its target: lstat does not follow links, so calling it
        // on the link's own name would describe the link.
        const QString node = n.target.isEmpty() ? n.name : n.target;
        struct stat before{};
        ASSERT_EQ(lstat(QFile::encodeName(node).constData(), &before), 0);
        this->prompter.entries.clear();
        EXPECT_EQ(this->generate(n.name), GenerateStatus::SaveError);
        // Refused without asking to replace it.
        EXPECT_TRUE(std::none_of(this->prompter.entries.begin(), this->prompter.entries.end(),
                                 [](const auto& e) { return e.kind == RecordingPrompter::Kind::Question; }));
        EXPECT_TRUE(this->prompter.last().startsWith(QStringLiteral("Błąd zapisu JPK do:") + n.name + u'\r'))
            << this->prompter.last().toStdString();
        EXPECT_TRUE(this->prompter.last().contains(u"nie zwykły plik")) << this->prompter.last().toStdString();
        struct stat after{};
        ASSERT_EQ(lstat(QFile::encodeName(node).constData(), &after), 0);
        // An unchanged inode shows that no new file was renamed over the node, and an unchanged
        // mode that its type and permissions are the same.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(QFileInfo(n.name).isSymLink(), !n.target.isEmpty());
    }

    // A link to a regular file is written through.
    ASSERT_TRUE(writeAll(this->path("cel.xml"), "OLD"));
    // The counterpart to the refusals: here the target is a regular file, so the new content must
    // land in cel.xml while link.xml remains a link. Replacing the link itself would leave cel.xml
    // with its old text.
    ASSERT_TRUE(QFile::link(this->path("cel.xml"), this->path("link.xml")));
    this->prompter.entries.clear();
    EXPECT_EQ(this->generate(this->path("link.xml")), GenerateStatus::Written) << this->prompter.last().toStdString();
    EXPECT_TRUE(QFileInfo(this->path("link.xml")).isSymLink());
    EXPECT_TRUE(readAll(this->path("cel.xml")).contains("<JPK"));
#endif
}
