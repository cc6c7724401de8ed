/*
 * Builds a small set of books in a Workspace for the tests: header values, a trial balance,
 * journal entries and the postings under them. The row helpers each append one row, set its cells
 * by field name and post it, and fillConsistentBooks calls them with figures that agree with one
 * another. Nothing here computes the trial balance from the postings, so a change to one amount
 * has to be carried by hand to the other tables. Tests then alter single cells by row index, so
 * the order of the rows matters as well.
 */
#pragma once

#include "amounts.h"
#include "core/workspace.h"

#include <QDate>
#include <QString>
#include <gtest/gtest.h>

namespace tabulo::checkstest {

// Looks a field up by name, so a misspelt one fails the test and is named in the failure. This is
// an EXPECT because gtest's ASSERT macros return without a value and cannot be used in a function
// that returns int.
inline int col(const LedgerTable& t, const char* field)
{
    const int c = t.fieldIndex(QString::fromLatin1(field));
    EXPECT_GE(c, 0) << field;
    return c;
}
inline void setS(LedgerTable& t, qsizetype row, const char* field, const QString& v) { t.setString(row, col(t, field), v); }
inline void setF(LedgerTable& t, qsizetype row, const char* field, double v)
{
    t.setAmount(row, col(t, field), literalAmount(v));
}
inline void setD(LedgerTable& t, qsizetype row, const char* field, QDate d)
{
    t.setDate(row, col(t, field), dateValueFromQDate(d));
}

/// A trial-balance row: opening, period and cumulative turnovers (equal: the period is the year), balance.
inline void addAccount(Workspace& ws, const QString& code, const QString& type, double boWn, double boMa, double obWn,
                       double obMa)
{
    LedgerTable& z = ws.zois();
    const qsizetype r = z.append();
    setS(z, r, "KodKonta", code);
    setS(z, r, "OpisKonta", QStringLiteral("Konto ") + code);
    setS(z, r, "TypKonta", type);
    setF(z, r, "BilansOtwarciaWinien", boWn);
    setF(z, r, "BilansOtwarciaMa", boMa);
    setF(z, r, "ObrotyWinien", obWn);
    setF(z, r, "ObrotyMa", obMa);
    setF(z, r, "ObrotyWinienNarast", obWn);
    setF(z, r, "ObrotyMaNarast", obMa);
    // Winien counts as plus and Ma as minus, so the sign picks the column and the other one gets
    // 0. Account 100 gives 1000 + 500 - 0 - 200 = 1300 in SaldoWinien; account 222 gives -230,
    // written as 230 in SaldoMa.
    const double saldo = boWn + obWn - boMa - obMa;
    setF(z, r, "SaldoWinien", saldo > 0 ? saldo : 0);
    setF(z, r, "SaldoMa", saldo < 0 ? -saldo : 0);
    z.post();
}

inline void addEntry(Workspace& ws, const QString& nr, QDate date, double amount)
{
    LedgerTable& d = ws.dziennik();
    const qsizetype r = d.append();
    // The running number starts at 1, while row indexes start at 0.
    d.setInteger(r, col(d, "LpZapisuDziennika"), static_cast<int>(r + 1));
    setS(d, r, "NrZapisuDziennika", nr);
    setS(d, r, "OpisDziennika", QStringLiteral("Dziennik główny"));
    setS(d, r, "NrDowoduKsiegowego", QStringLiteral("DOW ") + nr);
    setS(d, r, "RodzajDowodu", QStringLiteral("Faktura"));
    setD(d, r, "DataOperacji", date.addDays(-1));
    setD(d, r, "DataDowodu", date.addDays(-1));
    setD(d, r, "DataKsiegowania", date);
    setS(d, r, "OpisOperacji", QStringLiteral("Operacja ") + nr);
    setF(d, r, "DziennikKwotaOperacji", amount);
    d.post();
}

/// A posting; an empty account leaves that side out.
inline void addPosting(Workspace& ws, const QString& nr, const QString& wn, double amountWn, const QString& ma,
                       double amountMa)
{
    LedgerTable& k = ws.kontoZapis();
    const qsizetype r = k.append();
    k.setInteger(r, col(k, "#Zapisu"), static_cast<int>(r + 1));
    setS(k, r, "NrZapisu", nr);
    if (!wn.isEmpty()) {
        setS(k, r, "KodKontaWinien", wn);
        setF(k, r, "KwotaWinien", amountWn);
        setS(k, r, "KodWalutyWinien", QStringLiteral("PLN"));
        setS(k, r, "OpisZapisuWinien", QStringLiteral("Wn ") + nr);
    }
    if (!ma.isEmpty()) {
        setS(k, r, "KodKontaMa", ma);
        setF(k, r, "KwotaMa", amountMa);
        setS(k, r, "KodWalutyMa", QStringLiteral("PLN"));
        setS(k, r, "OpisZapisuMa", QStringLiteral("Ma ") + nr);
    }
    k.post();
}

/// Books of a small company that hang together in every respect the checks look at:
/// ZOiS 100, 131, 201, 222, 700, 801; entries DZ/1/2016 (two postings), DZ/2/2016, DZ/3/2016
/// (an EUR posting on 131, posting row 4).
inline void fillConsistentBooks(Workspace& ws)
{
    ws.setHeaderDate(u"DataOd", QDate(2016, 1, 1));
    ws.setHeaderDate(u"DataDo", QDate(2016, 12, 31));
    ws.setHeader(u"DomyslnyKodWaluty", QStringLiteral("PLN"));
    ws.setHeader(u"KodUrzedu", QStringLiteral("1471"));
    ws.setHeader(u"NIP", QStringLiteral("5261040828"));
    ws.setHeader(u"REGON", QStringLiteral("012345675"));
    ws.setHeader(u"PelnaNazwa", QStringLiteral("Przędzalnia \"Łódź\" Sp. z o.o."));
    ws.setHeader(u"KodKraju", QStringLiteral("PL"));
    ws.setHeader(u"Wojewodztwo", QStringLiteral("łódzkie"));
    ws.setHeader(u"Powiat", QStringLiteral("Łódź"));
    ws.setHeader(u"Gmina", QStringLiteral("Łódź"));
    ws.setHeader(u"Ulica", QStringLiteral("Piotrkowska"));
    ws.setHeader(u"NrDomu", QStringLiteral("12"));
    ws.setHeader(u"Miejscowosc", QStringLiteral("Łódź"));
    ws.setHeader(u"KodPocztowy", QStringLiteral("90-001"));
    ws.setHeader(u"Poczta", QStringLiteral("Łódź"));

    // The turnovers are the sums of the postings below: 201 has Wn 1000 + 230 = 1230 and Ma 500.
    // Over all accounts, both sides come to 1000 for the openings, 1930 for the turnovers and 2230
    // for the balances.
    addAccount(ws, "100", "bilansowe", 1000.00, 0, 500.00, 200.00);
    addAccount(ws, "131", "bilansowe", 0, 0, 200.00, 0);
    addAccount(ws, "201", "bilansowe", 0, 0, 1230.00, 500.00);
    addAccount(ws, "222", "bilansowe", 0, 0, 0, 230.00);
    addAccount(ws, "700", "wynikowe", 0, 0, 0, 1000.00);
    addAccount(ws, "801", "bilansowe", 0, 1000.00, 0, 0);

    // An entry's amount is the total of one side of its postings, such as 1000 + 230 = 1230 for
    // DZ/1/2016.
    addEntry(ws, "DZ/1/2016", QDate(2016, 3, 10), 1230.00);
    addEntry(ws, "DZ/2/2016", QDate(2016, 4, 5), 500.00);
    addEntry(ws, "DZ/3/2016", QDate(2016, 5, 5), 200.00);

    addPosting(ws, "DZ/1/2016", "201", 1000.00, "700", 1000.00);
    addPosting(ws, "DZ/1/2016", "201", 230.00, "222", 230.00);
    addPosting(ws, "DZ/2/2016", "100", 500.00, "201", 500.00);
    addPosting(ws, "DZ/3/2016", "131", 200.00, "100", 200.00);
    LedgerTable& k = ws.kontoZapis();
    // Index 3 is the fourth posting, that of DZ/3/2016. Its 200.00 stays in KwotaWinien, where it
    // matches the turnover of 131; the 45.00 goes beside it, and EUR replaces the PLN that
    // addPosting wrote for the Winien side.
    setF(k, 3, "KwotaWinienWaluta", 45.00);
    setS(k, 3, "KodWalutyWinien", QStringLiteral("EUR"));
}

} // namespace tabulo::checkstest
