#pragma once

// The files that tests of several layers read: the examples, the shared test books and the
// samples written elsewhere.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtGlobal>

// How the built programs' files end: ".exe" on Windows.
#ifdef Q_OS_WIN
inline const QString kProgramSuffix = QStringLiteral(".exe");
#else
inline const QString kProgramSuffix;
#endif

inline const QString kKr1ExampleSettings = QStringLiteral(TABULO_SOURCE_DIR "/examples/JPK_KR1_Ustawienia.ini");
inline const QString kKr1ExampleBooks = QStringLiteral(TABULO_SOURCE_DIR "/examples/ksiegi_2016.txt");
inline const QString kKr1ExampleMarkers = QStringLiteral(TABULO_SOURCE_DIR "/examples/JPK_KR1_znaczniki.csv");
inline const QString kPdExampleSettings = QStringLiteral(TABULO_SOURCE_DIR "/examples/JPK_KR_PD_Ustawienia.ini");
inline const QString kPdExampleBooks = QStringLiteral(TABULO_SOURCE_DIR "/examples/ksiegi_2025.txt");
inline const QString kPdTestSettings = QStringLiteral(TABULO_TEST_DATA "/import/pd/JPK_KR_PD_Ustawienia.ini");
inline const QString kPdTestBooks = QStringLiteral(TABULO_TEST_DATA "/import/pd/ksiegi_2025.txt");
inline const QString kKr1Sample = QStringLiteral(TABULO_SHARED_DIR "/samples/jpk_kr1_valid.JpkEdytor.xml");
inline const QString kPdSample = QStringLiteral(TABULO_SHARED_DIR "/samples/jpk_kr_pd/synthetic_extended_ZOiS7.xml");

/// The example books (JPK_KR(1)) in three pieces, for books made of them with other postings:
/// everything up to and with the postings' start line, the posting lines, and the rest from the
/// postings' end line on. Empty pieces when the file cannot be read.
struct ExampleBooks
{
    QByteArray before, postings, after;

    [[nodiscard]] static ExampleBooks read()
    {
        QFile f(kKr1ExampleBooks);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        const QByteArray books = f.readAll();
        const qsizetype start = books.indexOf('\n', books.indexOf("[Konta_Start]")) + 1;
        const qsizetype end = books.indexOf("[Konta_Koniec]");
        if (start <= 0 || end < start)
            return {};
        return {books.left(start), books.mid(start, end - start), books.mid(end)};
    }
    /// The books with these posting lines instead of the example's.
    [[nodiscard]] QByteArray with(const QByteArray& lines) const { return before + lines + after; }
};
