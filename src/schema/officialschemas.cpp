#include "officialschemas.h"

#include <QCryptographicHash>

namespace tabulo::schema {

bool OfficialSchema::matches(const QByteArray& bytes) const
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex() == sha256;
}

const std::vector<OfficialSchema>& officialSchemas()
{
    // The ministry has moved the main schema more than once; every address it has been
    // published under, and the one a widespread bookkeeping system writes, names the same bytes.
    static const QString crd = QStringLiteral("http://crd.gov.pl/xml/schematy/dziedzinowe/mf/");
    static const std::vector<OfficialSchema> set{
        {QStringLiteral("Schemat_JPK_KR(1)_v1-0.xsd"),
         "eeda7c0924b4c889933083af92706a0f5f0c54155251e5063108c6ace4dcf9c1",
         {QStringLiteral("http://www.mf.gov.pl/documents/764034/5134536/Schemat_JPK_KR(1)_v1-0.xsd"),
          QStringLiteral("https://www.mf.gov.pl/documents/764034/5134536/Schemat_JPK_KR(1)_v1-0.xsd"),
          QStringLiteral("https://www.gov.pl/attachment/6fe929f1-398d-45ac-baa3-e4a12a336a42"),
          QStringLiteral("https://www.gov.pl/documents/2034621/2182793/Schemat_JPK_KR(1)_v1-0.xsd/"
                         "30ee4a20-f2f5-ba7d-6c90-8500facddd60"),
          // What the preparation derives from the namespace of a JPK_KR(1) document.
          QStringLiteral("http://jpk.mf.gov.pl/wzor/2016/03/09/03091/schemat.xsd")}},
        {QStringLiteral("StrukturyDanych_v4-0E.xsd"),
         "a552ffb48be94a6825e4633f32fbed49e0b9f7684a987798ea80f19dbb640dbc",
         {crd + QStringLiteral("2016/01/25/eD/DefinicjeTypy/StrukturyDanych_v4-0E.xsd")}},
        {QStringLiteral("ElementarneTypyDanych_v4-0E.xsd"),
         "f755041536245044d113306a7611c1a44a7f6a1024a00cf11ec05973b11bf039",
         {crd + QStringLiteral("2016/01/25/eD/DefinicjeTypy/ElementarneTypyDanych_v4-0E.xsd")}},
        {QStringLiteral("KodyUrzedowSkarbowych_v4-0E.xsd"),
         "f12b96a080f32cf1b07e42764680c3c3983433e516342c50060b9738d671bc0a",
         {crd + QStringLiteral("2016/01/25/eD/DefinicjeTypy/KodyUrzedowSkarbowych_v4-0E.xsd")}},
        {QStringLiteral("KodyKrajow_v4-1E.xsd"),
         "02275945cbdbca7b3f92e6d6ef034987ccd029b73a2c0d015294a2872e141d28",
         {crd + QStringLiteral("2016/01/25/eD/DefinicjeTypy/KodyKrajow_v4-1E.xsd")}},
        {QStringLiteral("KodyCechKrajow_v3-0E.xsd"),
         "4087f29027b69099397d34b276f9e26c7d6c1d835d988105b0f96df754ab321c",
         {crd + QStringLiteral("2013/05/23/eD/KodyCECHKRAJOW/KodyCechKrajow_v3-0E.xsd")}},
    };
    return set;
}

const OfficialSchema* officialSchemaNamed(const QString& fileName)
{
    for (const OfficialSchema& s : officialSchemas())
        if (s.fileName == fileName)
            return &s;
    return nullptr;
}

} // namespace tabulo::schema
