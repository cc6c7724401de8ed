#pragma once

#include "core/prompter.h"
#include "core/workspace.h"

#include <QByteArray>
#include <QDate>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

namespace tabulo::jpktest {

inline QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool writeAll(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

inline QString sharedDir() { return QStringLiteral(TABULO_SHARED_DIR); }

/// Result of the official schema check.
struct Validation
{
    bool ran = false; ///< xmllint was found
    bool valid = false;
    QString output;
};

/// Runs the shared validate.sh (xmllint with the official schema and catalog) on a file.
inline Validation validate(const QString& file)
{
    Validation v;
    if (QStandardPaths::findExecutable(QStringLiteral("xmllint")).isEmpty())
        return v;
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("/bin/sh"), {sharedDir() + QStringLiteral("/schemas/validate.sh"), file});
    if (!p.waitForFinished(120000))
        return v;
    v.ran = true;
    v.output = QString::fromUtf8(p.readAll());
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
    const auto setS = [](LedgerTable& t, qsizetype r, const char* f, const QString& v) {
        t.setString(r, t.fieldIndex(QString::fromLatin1(f)), v);
    };
    const auto setF = [](LedgerTable& t, qsizetype r, const char* f, std::int64_t cents) {
        t.setAmount(r, t.fieldIndex(QString::fromLatin1(f)), Amount::fromCents(cents));
    };
    const auto setD = [](LedgerTable& t, qsizetype r, const char* f, QDate d) {
        t.setDate(r, t.fieldIndex(QString::fromLatin1(f)), dateValueFromQDate(d));
    };
    for (int i = 0; i < 3; ++i) {
        const qsizetype r = z.append();
        setS(z, r, "KodKonta", QStringLiteral("10%1").arg(i));
        setS(z, r, "OpisKonta", i == 1 ? QStringLiteral("Rozrachunki <krajowe> & zagraniczne") : QStringLiteral("Kasa złotówkowa"));
        setS(z, r, "TypKonta", QStringLiteral("bilansowe"));
        setS(z, r, "KodZespolu", QStringLiteral("1"));
        setS(z, r, "OpisZespolu", QStringLiteral("Środki pieniężne"));
        setS(z, r, "KodKategorii", QStringLiteral("10"));
        setS(z, r, "OpisKategorii", QStringLiteral("Kasa"));
        for (const char* f : {"BilansOtwarciaWinien", "BilansOtwarciaMa", "ObrotyWinien", "ObrotyMa",
                              "ObrotyWinienNarast", "ObrotyMaNarast", "SaldoWinien", "SaldoMa"})
            setF(z, r, f, 100050 * (i + 1));
        z.post();
    }
    auto& d = ws.dziennik();
    for (int i = 0; i < 2; ++i) {
        const qsizetype r = d.append();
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
        setF(d, r, "DziennikKwotaOperacji", 123045 + 100 * i);
        d.post();
    }
    auto& k = ws.kontoZapis();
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

} // namespace tabulo::jpktest
