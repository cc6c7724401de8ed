#pragma once

#include "core/ledgertable.h"

#include <QString>
#include <vector>

// Appends rows of typical KontoZapis content (Polish descriptions, two amounts) to a table.
// The import hands the table views into its lines; a pool of texts stands in for them.
inline void fillKontoZapis(tabulo::LedgerTable& kz, qint64 rows)
{
    const QString opis = QStringLiteral("Zapłata za fakturę FV/2024/%1 – usługi księgowe");
    const int nr = kz.fieldIndex(u"NrZapisu"), kw = kz.fieldIndex(u"KodKontaWinien"),
              wn = kz.fieldIndex(u"KwotaWinien"), ow = kz.fieldIndex(u"OpisZapisuWinien"),
              km = kz.fieldIndex(u"KodKontaMa"), ma = kz.fieldIndex(u"KwotaMa"), om = kz.fieldIndex(u"OpisZapisuMa"),
              kwal = kz.fieldIndex(u"KodWalutyWinien");
    std::vector<QString> numbers, descriptions;
    for (int i = 0; i < 1000; ++i) {
        numbers.push_back(QStringLiteral("PK/%1/2024").arg(i * 37));
        descriptions.push_back(opis.arg(100000 + i));
    }
    for (qint64 i = 0; i < rows; ++i) {
        const auto r = kz.append();
        const auto& desc = descriptions[static_cast<size_t>(i % 1000)];
        kz.setString(r, nr, numbers[static_cast<size_t>(i % 1000)]);
        kz.setString(r, kw, u"201-2-1-0045");
        kz.setAmount(r, wn, tabulo::Amount::fromCents(123456 + 100 * (i % 100)));
        kz.setString(r, kwal, u"PLN");
        kz.setString(r, ow, desc);
        kz.setString(r, km, u"700-01");
        kz.setAmount(r, ma, tabulo::Amount::fromCents(123456));
        kz.setString(r, om, desc);
        kz.post();
    }
}
