#pragma once

// The files that tests of several layers read: the examples, the shared test books and the
// samples written elsewhere.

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
