#include "workspace.h"

namespace tabulo {

namespace {

// Radio buttons that exclude each other.
const QList<QStringList>& radioGroups()
{
    static const QList<QStringList> groups{
        {"rb_nag_WspolnyPlik", "rb_nag_OsobnyPlik", "rb_sp_BrakPliku"},
        {"rb_nag_wiersz", "rb_nag_kolumny"},
        {"rb_ZOiS_WspolnyPlik", "rb_ZOiS_OsobnyPlik"},
        {"rb_ZOiS_wiersze", "rb_ZOiS_kolumny"},
        {"rb_DZ_WspolnyPlik", "rb_DZ_OsobnyPlik"},
        {"rb_DZ_wiersze", "rb_DZ_kolumny"},
        {"rb_KZ_WspolnyPlik", "rb_KZ_OsobnyPlik"},
        {"rb_KZ_wiersze", "rb_KZ_kolumny"},
    };
    return groups;
}

const QHash<QString, int>& comboCounts()
{
    static const QHash<QString, int> counts{{"cb_separator", 4}, {"cb_koma", 2}, {"cb_data", 4}, {"cb_PL", 3}};
    return counts;
}

} // namespace

QString mappingTableKey(MappingTable t)
{
    switch (t) {
    case MappingTable::NAG:
        return QStringLiteral("NAG");
    case MappingTable::ZOiS:
        return QStringLiteral("ZOiS");
    case MappingTable::DZ:
        return QStringLiteral("DZ");
    case MappingTable::KZ:
        return QStringLiteral("KZ");
    case MappingTable::DEF:
        return QStringLiteral("DEF");
    }
    return {};
}

const QStringList& Workspace::tabNames()
{
    static const QStringList names{"ts_Naglowek", "ts_ZOiS",   "ts_Dziennik", "ts_KontoZapis",
                                   "ts_Konfigurator", "ts_imp_ZOiS", "ts_imp_DZ", "ts_XML",
                                   "ts_Imp_KZ",   "ts_Config", "ts_Help"};
    return names;
}

Workspace::Workspace()
    : m_zois(QStringLiteral("mt_ZOiS_"), zoisFields()),
      m_dz(QStringLiteral("mt_DZ_"), dziennikFields()),
      m_kz(QStringLiteral("mt_KZ_"), kontoZapisFields()),
      m_grids{StringGrid(18, 3, 1), StringGrid(18, 6, 3), StringGrid(12, 6, 3), StringGrid(13, 6, 3),
              StringGrid(41, 2, 1)}
{
    // Header and entity boxes.
    for (const char* n : {"ed_DataWytworzeniaJPK", "ed_KodUrzedu", "ed_NIP", "ed_REGON", "ed_PelnaNazwa",
                          "ed_KodKraju", "ed_Wojewodztwo", "ed_Powiat", "ed_Gmina", "ed_Ulica", "ed_NrDomu",
                          "ed_NrLokalu", "ed_Miejscowosc", "ed_KodPocztowy", "ed_Poczta"})
        m_texts.insert(QString::fromLatin1(n), QString());
    m_texts.insert("ed_DomyslnyKodWaluty", "PLN");
    m_checks.insert("ed_CelZlozenia", false);
    m_dates.insert("ed_DataOd", std::nullopt);
    m_dates.insert("ed_DataDo", std::nullopt);

    // Output file and options.
    m_texts.insert("fn_JPK", QString());
    m_checks.insert("chb_Weryfikuj", false);

    // Import file format.
    for (auto it = comboCounts().cbegin(); it != comboCounts().cend(); ++it)
        m_indices.insert(it.key(), 0);
    m_texts.insert("edx_TRUE", "TAK;TRUE;true;T;1;");
    m_texts.insert("edx_FALSE", "NIE;FALSE;false;F;0;");
    m_checks.insert("chb_FloatZeroExNull", false);

    // Blocks of the import file.
    m_checks.insert("chb_wyroznik", false);
    m_texts.insert("edx_Wyroznik", "*JPK_KR(1)*");
    for (const auto& group : radioGroups())
        for (const auto& rb : group)
            m_checks.insert(rb, false);
    m_checks.insert("rb_nag_WspolnyPlik", true);
    m_checks.insert("rb_nag_kolumny", true);
    for (const char* s : {"ZOiS", "DZ", "KZ"}) {
        const QString sec = QString::fromLatin1(s);
        m_checks.insert("rb_" + sec + "_WspolnyPlik", true);
        m_checks.insert("rb_" + sec + "_wiersze", true);
        m_checks.insert("chb_" + sec + "_OdDrugiegoWiersza", false);
        m_checks.insert("chb_" + sec + "_append", false);
    }
    m_checks.insert("chb_nag_OdDrugiegoWiersza", false);
    m_texts.insert("edx_Nag_Start", "[Naglowek_Start]");
    m_texts.insert("edx_Nag_Koniec", "[Naglowek_Koniec]");
    m_texts.insert("edx_ZOiS_start", "[ZOiS_Start]");
    m_texts.insert("edx_ZOiS_koniec", "[ZOiS_Koniec]");
    m_texts.insert("edx_DZ_start", "[Dziennik_Start]");
    m_texts.insert("edx_DZ_koniec", "[Dziennik_Koniec]");
    m_texts.insert("edx_KZ_start", "[Konta_Start]");
    m_texts.insert("edx_KZ_koniec", "[Konta_Koniec]");

    // Client application.
    m_checks.insert("chb_Imp_Application", false);
    m_texts.insert("fn_Imp_Aplikacja", QString());
    m_texts.insert("fn_Imp_PlikWymiany", QString());
    m_texts.insert("e_Params", "-JPK_KR -od:%0:s -do:%1:s -plik:%2:s");

    m_checks.insert("chb_zaslon", false);
}

std::optional<ControlKind> Workspace::controlKind(const QString& name) const
{
    if (m_dates.contains(name))
        return ControlKind::Date;
    if (m_texts.contains(name))
        return ControlKind::Text;
    if (m_indices.contains(name))
        return ControlKind::Combo;
    if (m_checks.contains(name))
        return name.startsWith(QLatin1String("rb_")) ? ControlKind::Radio : ControlKind::Check;
    return std::nullopt;
}

void Workspace::setChecked(const QString& name, bool value)
{
    if (value && name.startsWith(QLatin1String("rb_"))) {
        for (const auto& group : radioGroups())
            if (group.contains(name))
                for (const auto& other : group)
                    m_checks.insert(other, false);
    }
    m_checks.insert(name, value);
}

void Workspace::setItemIndex(const QString& name, int index)
{
    const int count = itemCount(name);
    m_indices.insert(name, index >= 0 && index < count ? index : -1);
}

int Workspace::itemCount(const QString& name) const { return comboCounts().value(name, 0); }

QString Workspace::statusText() const
{
    return cnf.isEmpty() ? QString() : QStringLiteral("Zadana konfiguracja [%1] | ").arg(cnf);
}

} // namespace tabulo
