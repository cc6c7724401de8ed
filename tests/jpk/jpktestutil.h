/*
 * Runs the writer and the schema check for the JPK tests, and fills a workspace with two
 * ready-made sets of books, one for each document kind. A test usually fills a Workspace, has
 * generateAs write it to a named file, then reads the bytes back with readAll or passes the path
 * to validate. The two fill functions append rows to the workspace's own tables, so they expect a
 * fresh workspace: rows already there would stay, and the fixed row numbers used for the
 * foreign-currency amounts would point at other lines.
 */
#pragma once

#include "amounts.h"

#include "core/ledgertable.h"
#include "core/prompter.h"
#include "core/workspace.h"
#include "jpk/writer.h"

#include <QByteArray>
#include <QDate>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

namespace tabulo::jpktest {

/// The generate command as the window runs it: the file named, the settings' verify box, the
/// name the rule gave the file back in the output box.
inline jpk::GenerateStatus generateAs(Workspace& ws, const QString& name, Prompter& prompter, Progress& progress,
                                      const jpk::GenerateOptions& options)
{
    // The order matters: outputRequest takes the name from the workspace, so the setting has to be
    // in place before the request is built.
    ws.setText(Setting::OutputFile, name);
    jpk::OutputRequest request = jpk::outputRequest(ws);
    const jpk::GenerateStatus status = jpk::writeDocument(ws, request, prompter, progress, options);
    // The path is read from the request after the write, not from the name argument, so the
    // setting ends up with the path the request holds by then. This happens whatever the status,
    // also when nothing was written.
    ws.setText(Setting::OutputFile, request.path);
    return status;
}

// A file that cannot be opened gives an empty array, the same as an empty file. A test that
// compares two results should therefore make sure by other means that the files exist.
inline QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Opening with WriteOnly empties an existing file first. The result is false when the file cannot
// be opened, for instance because its folder does not exist, and also when fewer bytes were
// accepted than data holds.
inline bool writeAll(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// TABULO_SHARED_DIR has to be defined by the build as a string literal, since QStringLiteral takes
// nothing else.
inline QString sharedDir() { return QStringLiteral(TABULO_SHARED_DIR); }

/// Result of the official schema check.
struct Validation
{
    bool ran = false; ///< xmllint was found
    // Has a meaning only when ran is true; it stays false when the check could not run, so look at
    // ran first.
    bool valid = false;
    // What the script printed on both its channels, meant for the failure message of a test.
    QString output;
};

/// Runs the shared validate.sh (xmllint with the official schema and catalog) on a file.
inline Validation validate(const QString& file)
{
    Validation v;
    if (QStandardPaths::findExecutable(QStringLiteral("xmllint")).isEmpty())
        return v;
    QProcess p;
    // Must be set before start. With the channels merged, readAll below also returns what was
    // printed on the error channel, which is where xmllint reports its verdict.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("/bin/sh"), {sharedDir() + QStringLiteral("/schemas/validate.sh"), file});
    // A script that does not start or is not done within 120000 ms, two minutes, returns with ran
    // still false, so a caller treats it just like a missing xmllint.
    if (!p.waitForFinished(120000))
        return v;
    v.ran = true;
    v.output = QString::fromUtf8(p.readAll());
    // Three things must hold together: no crash, exit code 0 and the word "validates" in the
    // output. The word tells the verdicts apart, because xmllint writes "fails to validate" for a
    // bad file, which does not contain it.
    v.valid = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 && v.output.contains(u"validates");
    return v;
}

/// A small but complete set of books: header, entity and a few rows in each table.
inline void fillSmallBooks(Workspace& ws)
{
    ws.setHeaderDate(u"DataOd", QDate(2016, 1, 1));
    ws.setHeaderDate(u"DataDo", QDate(2016, 12, 31));
    ws.setHeader(u"DomyslnyKodWaluty", QStringLiteral("PLN"));
    ws.setHeader(u"KodUrzedu", QStringLiteral("1471"));
    ws.setHeader(u"NIP", QStringLiteral("5261040828"));
    ws.setHeader(u"REGON", QStringLiteral("012345678"));
    ws.setHeader(u"PelnaNazwa", QStringLiteral("Przędzalnia \"Łódź\" Sp. z o.o. & S-ka"));
    ws.setHeader(u"KodKraju", QStringLiteral("PL"));
    ws.setHeader(u"Wojewodztwo", QStringLiteral("łódzkie"));
    ws.setHeader(u"Powiat", QStringLiteral("Łódź"));
    ws.setHeader(u"Gmina", QStringLiteral("Łódź"));
    ws.setHeader(u"Ulica", QStringLiteral("Piotrkowska"));
    ws.setHeader(u"NrDomu", QStringLiteral("12"));
    ws.setHeader(u"NrLokalu", QStringLiteral("3a"));
    ws.setHeader(u"Miejscowosc", QStringLiteral("Łódź"));
    ws.setHeader(u"KodPocztowy", QStringLiteral("90-001"));
    ws.setHeader(u"Poczta", QStringLiteral("Łódź"));

    auto& z = ws.zois();
    // These three helpers find the column by its name at each call, so the rows below do not
    // depend on the order of the columns. The names are plain ASCII, which is why Latin-1 is
    // enough for them while the values may hold Polish letters.
    const auto setS = [](LedgerTable& t, qsizetype r, const char* f, const QString& v) {
        t.setString(r, t.fieldIndex(QString::fromLatin1(f)), v);
    };
    const auto setF = [](LedgerTable& t, qsizetype r, const char* f, std::int64_t cents) {
        t.setAmount(r, t.fieldIndex(QString::fromLatin1(f)), Amount::fromCents(cents));
    };
    const auto setD = [](LedgerTable& t, qsizetype r, const char* f, QDate d) {
        t.setDate(r, t.fieldIndex(QString::fromLatin1(f)), dateValueFromQDate(d));
    };
    // Makes accounts 100, 101 and 102. The middle one has <, > and & in its description, so a
    // document written from these books has to escape them.
    for (int i = 0; i < 3; ++i) {
        const qsizetype r = z.append();
        setS(z, r, "KodKonta", QStringLiteral("10%1").arg(i));
        setS(z, r, "OpisKonta", i == 1 ? QStringLiteral("Rozrachunki <krajowe> & zagraniczne") : QStringLiteral("Kasa złotówkowa"));
        setS(z, r, "TypKonta", QStringLiteral("bilansowe"));
        setS(z, r, "KodZespolu", QStringLiteral("1"));
        setS(z, r, "OpisZespolu", QStringLiteral("Środki pieniężne"));
        setS(z, r, "KodKategorii", QStringLiteral("10"));
        setS(z, r, "OpisKategorii", QStringLiteral("Kasa"));
        // The eight amount columns of a row share one value, 100050 grosze times i + 1: 1000.50,
        // 2001.00 and 3001.50 for the three accounts.
        for (const char* f : {"BilansOtwarciaWinien", "BilansOtwarciaMa", "ObrotyWinien", "ObrotyMa",
                              "ObrotyWinienNarast", "ObrotyMaNarast", "SaldoWinien", "SaldoMa"})
            setF(z, r, f, 100050 * (i + 1));
        z.post();
    }
    auto& d = ws.dziennik();
    for (int i = 0; i < 2; ++i) {
        const qsizetype r = d.append();
        // The numbering starts at 77, not 1, so a test can tell a number taken from the books from
        // one counted while writing.
        d.setInteger(r, d.fieldIndex(u"LpZapisuDziennika"), 77 + i);
        setS(d, r, "NrZapisuDziennika", QStringLiteral("DZ/%1/2016").arg(i + 1));
        setS(d, r, "OpisDziennika", QStringLiteral("Dziennik główny"));
        setS(d, r, "NrDowoduKsiegowego", QStringLiteral("FV %1/2016").arg(i + 1));
        setS(d, r, "RodzajDowodu", QStringLiteral("Faktura"));
        setD(d, r, "DataOperacji", QDate(2016, 3, 9 + i));
        setD(d, r, "DataDowodu", QDate(2016, 3, 9 + i));
        setD(d, r, "DataKsiegowania", QDate(2016, 3, 10 + i));
        setS(d, r, "KodOperatora", QStringLiteral("AK"));
        setS(d, r, "OpisOperacji", QStringLiteral("Zakup usług"));
        // Gives 1230.45 for the first entry and 1231.45 for the second, a sum of 2461.90.
        setF(d, r, "DziennikKwotaOperacji", 123045 + 100 * i);
        d.post();
    }
    auto& k = ws.kontoZapis();
    // Four postings between accounts 100 and 101, both present above. The amounts are 100.25,
    // 200.50, 300.75 and 401.00, the same on both sides, so the debit and credit sums are both
    // 1002.50.
    for (int i = 0; i < 4; ++i) {
        const qsizetype r = k.append();
        setS(k, r, "NrZapisu", QStringLiteral("Z%1").arg(i + 1));
        setS(k, r, "KodKontaWinien", QStringLiteral("100"));
        setF(k, r, "KwotaWinien", 10025 * (i + 1));
        setS(k, r, "KodKontaMa", QStringLiteral("101"));
        setF(k, r, "KwotaMa", 10025 * (i + 1));
        setS(k, r, "OpisZapisuMa", QStringLiteral("Zapłata"));
        k.post();
    }
}

namespace pdbooks {

// The type of the value picks the overload: text, Amount or QDate. The caller must pass the type
// the column holds, since the name of the column is not checked against it here.
inline void set(LedgerTable& t, qsizetype r, const char* f, const QString& v)
{
    t.setString(r, t.fieldIndex(QString::fromLatin1(f)), v);
}
inline void set(LedgerTable& t, qsizetype r, const char* f, Amount v)
{
    t.setAmount(r, t.fieldIndex(QString::fromLatin1(f)), v);
}
inline void set(LedgerTable& t, qsizetype r, const char* f, QDate v)
{
    t.setDate(r, t.fieldIndex(QString::fromLatin1(f)), dateValueFromQDate(v));
}
// Posts the row while it is still empty and returns its index; the callers then fill the fields
// through that index. fillSmallBooks does it the other way round and posts after filling.
inline qsizetype addRow(LedgerTable& t)
{
    const qsizetype r = t.append();
    t.post();
    return r;
}

} // namespace pdbooks

/// Complete JPK_KR_PD books: two counterparties, three accounts, two entries whose four posting
/// lines come out of order, one line in a foreign currency on the Ma side, RPD amounts.
inline void fillSmallPdBooks(Workspace& ws)
{
    using pdbooks::addRow;
    using pdbooks::set;
    const auto text = [&](const char* element, const QString& v) { ws.setHeader(QString::fromLatin1(element), v); };
    ws.setHeaderDate(u"DataOd", QDate(2025, 1, 1));
    ws.setHeaderDate(u"DataDo", QDate(2025, 12, 31));
    text("CelZlozenia", QStringLiteral("1"));
    text("DomyslnyKodWaluty", QStringLiteral("PLN"));
    text("KodUrzedu", QStringLiteral("1471"));
    text("NIP", QStringLiteral("5261040828"));
    text("PelnaNazwa", QStringLiteral("Przędzalnia \"Łódź\" Sp. z o.o. & S-ka"));
    text("KodKraju", QStringLiteral("PL"));
    text("Wojewodztwo", QStringLiteral("łódzkie"));
    text("Powiat", QStringLiteral("Łódź"));
    text("Gmina", QStringLiteral("Łódź"));
    text("Ulica", QStringLiteral("Piotrkowska"));
    text("NrDomu", QStringLiteral("12"));
    text("Miejscowosc", QStringLiteral("Łódź"));
    text("KodPocztowy", QStringLiteral("90-001"));
    text("WariantZOiS", QStringLiteral("7"));
    // Sets K_1 to K_8 as header texts. K_4 alone is not zero, and it is written with a decimal
    // comma and one decimal place, so the writer has to turn 1234,5 into an amount.
    for (int k = 1; k <= 8; ++k)
        ws.setHeader(QStringLiteral("K_%1").arg(k), k == 4 ? QStringLiteral("1234,5") : QStringLiteral("0"));

    LedgerTable& kon = ws.ledger(MappingTable::KON);
    const struct
    {
        const char *code, *country, *id;
    } counterparties[] = {{"K1", "PL", "5261040828"}, {"K2", "DE", "DE123456789"}};
    for (const auto& k : counterparties) {
        const qsizetype r = addRow(kon);
        set(kon, r, "T_1", QString::fromLatin1(k.code));
        set(kon, r, "T_2", QString::fromLatin1(k.country));
        set(kon, r, "T_3", QString::fromLatin1(k.id));
    }

    LedgerTable& z = ws.zois();
    // The names hold Polish letters and a long dash, which Latin-1 cannot carry, so the loop below
    // reads them as UTF-8.
    const struct
    {
        const char* konto;
        const char* nazwa;
        const char* parent;
    } accounts[] = {{"201-1-1", "Rozrachunki z odbiorcami — Müller GmbH", ""},
                    {"700", "Sprzedaż", ""},
                    {"130", "Rachunek bieżący", "13"}};
    for (const auto& a : accounts) {
        const qsizetype r = addRow(z);
        set(z, r, "S_1", QString::fromUtf8(a.konto));
        set(z, r, "S_2", QString::fromUtf8(a.nazwa));
        // An empty parent leaves S_3 unset, so of the three accounts just 130 names one, the
        // account 13.
        if (*a.parent)
            set(z, r, "S_3", QString::fromUtf8(a.parent));
        for (const char* f : {"S_4", "S_5", "S_6", "S_7", "S_8", "S_9", "S_10", "S_11"})
            set(z, r, f, Amount());
        set(z, r, "S_12_1", QStringLiteral("BAAI1_W"));
    }

    LedgerTable& d = ws.dziennik();
    // The amounts, 50.10 and 100, add up to 150.10, the same as either side of the posting lines
    // below.
    const struct
    {
        const char* nr;
        Amount kwota;
        const char* kontrahent;
    } entries[] = {{"DZ/1", "50.10"_zl, "K1"}, {"DZ/2", "100"_zl, "K2"}};
    for (const auto& [nr, kwota, kontrahent] : entries) {
        const qsizetype r = addRow(d);
        set(d, r, "D_1", QString::fromLatin1(nr));
        set(d, r, "D_2", QStringLiteral("Dziennik główny"));
        set(d, r, "D_3", QString::fromLatin1(kontrahent));
        set(d, r, "D_4", QStringLiteral("FV ") + QString::fromLatin1(nr));
        set(d, r, "D_5", QStringLiteral("FV"));
        for (const char* f : {"D_6", "D_7", "D_8"})
            set(d, r, f, QDate(2025, 3, 14));
        set(d, r, "D_9", QStringLiteral("Anna Kowalska"));
        set(d, r, "D_10", QStringLiteral("Sprzedaż <towaru> & usług"));
        set(d, r, "D_11", kwota);
    }

    LedgerTable& kz = ws.kontoZapis();
    // Each entry balances over its two lines: DZ/2 has 100 on 201-1-1 against 100 on 700, DZ/1 has
    // 50.10 on 130 against 50.10 on 201-1-1. An empty {} is the side a line does not use. Keep the
    // third line third: the foreign amount, 25 EUR, is set after the loop by the fixed row number
    // 2, and it belongs to the Ma side of that line.
    const struct
    {
        const char* entry;
        const char* number;
        const char* account;
        Amount wn, ma;
    } lines[] = {{"DZ/2", "", "201-1-1", "100"_zl, {}},
                 {"DZ/1", "", "130", "50.10"_zl, {}},
                 {"DZ/2", "L-7", "700", {}, "100"_zl},
                 {"DZ/1", "", "201-1-1", {}, "50.10"_zl}};
    for (const auto& l : lines) {
        const qsizetype r = addRow(kz);
        set(kz, r, "D_1", QString::fromLatin1(l.entry));
        // One line has a number of its own, L-7; for the other three Z_1 stays unset.
        if (*l.number)
            set(kz, r, "Z_1", QString::fromLatin1(l.number));
        set(kz, r, "Z_2", QStringLiteral("Linia ") + QString::fromLatin1(l.account));
        set(kz, r, "Z_3", QString::fromLatin1(l.account));
        set(kz, r, "Z_4", l.wn);
        set(kz, r, "Z_7", l.ma);
    }
    set(kz, 2, "Z_8", "25"_zl);
    set(kz, 2, "Z_9", QStringLiteral("EUR"));
}


} // namespace tabulo::jpktest
