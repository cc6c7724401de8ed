/*
 * Builds books of the JPK_KR_PD kind in a Workspace, on top of the cell setters of the other books
 * fixture. Header values are found by element name in the workspace's document description, while
 * rows are written under short field names such as S_1 or D_1. Unlike the other fixture, a posting
 * line here carries one side only, and an entry is held together by the number its lines repeat.
 * The amounts of accounts, entries and lines are typed in separately and must be kept in agreement
 * by hand.
 */
#pragma once

#include "booksfixture.h"

#include "core/documentstructure.h"

namespace tabulo::checkstest {

/// Sets a header value by its element, through the box the description names.
inline void setHeader(Workspace& ws, const char* element, const QString& value)
{
    // The lookup gives a pointer that is dereferenced below, so a null has to stop the helper
    // here. The ASSERT leaves only this helper: the calling test is marked as failed but runs on.
    const HeaderFieldSpec* h = ws.document().headerByElement(QString::fromLatin1(element));
    ASSERT_NE(h, nullptr) << element;
    ws.setHeader(*h, value);
}
inline void setHeaderDate(Workspace& ws, const char* element, std::optional<QDate> value)
{
    const HeaderFieldSpec* h = ws.document().headerByElement(QString::fromLatin1(element));
    ASSERT_NE(h, nullptr) << element;
    ws.setHeaderDate(*h, value);
}

inline void addCounterparty(Workspace& ws, const QString& id, const QString& country, const QString& tax)
{
    LedgerTable& k = ws.ledger(MappingTable::KON);
    const qsizetype r = k.append();
    // The identifier is written even when empty; country and tax number are left untouched when
    // empty, so a test can have a counterparty without them.
    setS(k, r, "T_1", id);
    if (!country.isEmpty())
        setS(k, r, "T_2", country);
    if (!tax.isEmpty())
        setS(k, r, "T_3", tax);
    k.post();
}

/// A trial-balance row; an empty parent leaves S_3 empty (the file derives it), empty markers stay empty.
inline void addPdAccount(Workspace& ws, const QString& code, const QString& parent, double wn, double ma,
                         const QString& marker, const QString& pdMarker = {})
{
    LedgerTable& z = ws.zois();
    const qsizetype r = z.append();
    setS(z, r, "S_1", code);
    setS(z, r, "S_2", QStringLiteral("Konto ") + code);
    if (!parent.isEmpty())
        setS(z, r, "S_3", parent);
    const char* zero[] = {"S_4", "S_5"};
    for (const char* f : zero)
        setF(z, r, f, 0);
    // The same turnovers go into both pairs, S_6 with S_7 and S_8 with S_9. As the openings are 0,
    // the balance is simply their difference: 1230 against 430 gives 800 in S_10 and 0 in S_11,
    // and equal sides give 0 in both.
    setF(z, r, "S_6", wn);
    setF(z, r, "S_7", ma);
    setF(z, r, "S_8", wn);
    setF(z, r, "S_9", ma);
    setF(z, r, "S_10", wn > ma ? wn - ma : 0);
    setF(z, r, "S_11", ma > wn ? ma - wn : 0);
    if (!marker.isEmpty())
        setS(z, r, "S_12_1", marker);
    if (!pdMarker.isEmpty())
        setS(z, r, "S_12_3", pdMarker);
    z.post();
}

inline void addPdEntry(Workspace& ws, const QString& nr, const QString& counterparty, double amount)
{
    LedgerTable& d = ws.dziennik();
    const qsizetype r = d.append();
    setS(d, r, "D_1", nr);
    setS(d, r, "D_2", QStringLiteral("Dziennik główny"));
    if (!counterparty.isEmpty())
        setS(d, r, "D_3", counterparty);
    setS(d, r, "D_4", QStringLiteral("DOW ") + nr);
    setS(d, r, "D_5", QStringLiteral("FV"));
    // The three dates are the same fixed day, which lies inside the 2025 period that fillPdBooks
    // sets.
    for (const char* f : {"D_6", "D_7", "D_8"})
        setD(d, r, f, QDate(2025, 3, 10));
    setS(d, r, "D_9", QStringLiteral("AKOWALSKA"));
    setS(d, r, "D_10", QStringLiteral("Operacja ") + nr);
    setF(d, r, "D_11", amount);
    d.post();
}

/// A one-sided posting line: a Winien line when wn is true, else a Ma line.
inline void addLine(Workspace& ws, const QString& nr, const QString& account, bool wn, double amount)
{
    LedgerTable& k = ws.kontoZapis();
    const qsizetype r = k.append();
    // The line points to its entry by repeating the number addPdEntry wrote to D_1 of the journal;
    // an empty number leaves the line without that link.
    if (!nr.isEmpty())
        setS(k, r, "D_1", nr);
    setS(k, r, "Z_2", QStringLiteral("Linia ") + nr);
    setS(k, r, "Z_3", account);
    setF(k, r, wn ? "Z_4" : "Z_7", amount);
    k.post();
}

/// JPK_KR_PD books that hang together in every respect the checks look at:
/// Kontrahent K1 (PL, NIP), K2 (DE), K3 (no country, NIP written "PL 526-104-08-28");
/// ZOiS 130, 201 (synthetic, Wn 1230 Ma 430), 201-1 (S_3 derived), 201-2 (S_3 201), 700, 990
/// (off-balance: INNE with PD3_PB); entries DZ/1 (K1, 1230) and DZ/2 (no counterparty, 430),
/// their lines interleaved.
inline void fillPdBooks(Workspace& ws)
{
    setHeaderDate(ws, "DataOd", QDate(2025, 1, 1));
    setHeaderDate(ws, "DataDo", QDate(2025, 12, 31));
    setHeaderDate(ws, "RokPdDataOd", QDate(2025, 1, 1));
    setHeaderDate(ws, "RokPdDataDo", QDate(2025, 12, 31));
    setHeader(ws, "KodUrzedu", QStringLiteral("1435"));
    setHeader(ws, "NIP", QStringLiteral("5261040828"));
    setHeader(ws, "REGON", QStringLiteral("012345675"));
    setHeader(ws, "PelnaNazwa", QStringLiteral("Meblarnia Dębowy Kąt – Ørsted Sp. z o.o."));
    setHeader(ws, "KodKraju", QStringLiteral("PL"));
    setHeader(ws, "KodPocztowy", QStringLiteral("00-950"));
    setHeader(ws, "WariantZOiS", QStringLiteral("7"));

    addCounterparty(ws, QStringLiteral("K1"), QStringLiteral("PL"), QStringLiteral("5260250274"));
    addCounterparty(ws, QStringLiteral("K2"), QStringLiteral("DE"), QStringLiteral("DE123456789"));
    addCounterparty(ws, QStringLiteral("K3"), {}, QStringLiteral("PL 526-104-08-28"));

    // Account 201 repeats the sums of its two subaccounts: Wn 1000 + 230 = 1230 and Ma 430 + 0 =
    // 430. Without it, the turnovers of the other accounts come to 1660 on each side; adding it in
    // would count those amounts twice.
    addPdAccount(ws, "130", "130", 430.00, 0, "BABIII1c1_SPKR");
    addPdAccount(ws, "201", "201", 1230.00, 430.00, "BABII1a_D12");
    addPdAccount(ws, "201-1", {}, 1000.00, 430.00, "BABII1a_D12");
    addPdAccount(ws, "201-2", "201", 230.00, 0, "BABII1a_D12");
    addPdAccount(ws, "700", "700", 0, 1230.00, "RPAI_RKAI_POZ", "PD1");
    addPdAccount(ws, "990", "990", 0, 0, "INNE", "PD3_PB");

    addPdEntry(ws, "DZ/1", "K1", 1230.00);
    addPdEntry(ws, "DZ/2", {}, 430.00);

    // No line is booked on 201 itself, only on 201-1 and 201-2. DZ/1 owns the first, third and
    // fourth lines (Wn 1000 + 230, Ma 1230), and DZ/2 the second and fifth (430 on each side), so
    // an entry's lines have to be gathered by number and not by being neighbours.
    addLine(ws, "DZ/1", "201-1", true, 1000.00);
    addLine(ws, "DZ/2", "130", true, 430.00);
    addLine(ws, "DZ/1", "201-2", true, 230.00);
    addLine(ws, "DZ/1", "700", false, 1230.00);
    addLine(ws, "DZ/2", "201-1", false, 430.00);
}

} // namespace tabulo::checkstest
