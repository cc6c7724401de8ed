/*
 * Holds the fixed display texts of the document sections and the lookups that find them. Both
 * lookups scan a small constant table and fall back to a default on a miss, so callers get a
 * usable result without a check.
 */
#include "sectionview.h"

namespace tabulo::ui {

namespace {

// Ten neighbouring columns share one type, so a text in the wrong column still compiles: keep the
// order of SectionView's fields. The first row is also sectionView's fallback and must stay first.
constexpr SectionView kViews[]{
    {MappingTable::ZOiS, "ZOiS", "Zestawienie obrotów i sald", "Act_ImportujZOiS", "ZOiS", "Importuj ZOi&S",
     "import-balances", "act_Erase_ZOiS", "Usuń wszystkie pozycje ZOiS", " Import \"ZOiS\" ",
     "Wspólny plik z nagłówkiem"},
    {MappingTable::DZ, "Dziennik", "", "Act_ImportujDziennik", "Dziennik", "Importuj &Dziennik", "import-journal",
     "act_Erase_DZ", "Usuń wszystkie pozycje Dziennika", " Import \"Dziennik\"", "Wspólny plik z nagłówkiem"},
    {MappingTable::KZ, "Zapisy na koncie", "", "Act_ImportujZapisy", "Zapisy Kont", "Importuj Zapisy &Konta",
     "import-postings", "act_Erase_KZ", "Usuń wszystkie pozycje Zapisów na koncie", " Import \"Zapisu Konta\"",
     "Wspólny plik z nagłówkiem i zakupami"},
    {MappingTable::KON, "Kontrahenci", "", "Act_ImportujKontrahentow", "Kontrahenci", "Importuj K&ontrahentów",
     "import-header", "act_Erase_KON", "Usuń wszystkich Kontrahentów", " Import \"Kontrahent\" ",
     "Wspólny plik z nagłówkiem"},
};

struct SumButton
{
    const char* element;
    const char* caption;
};

constexpr SumButton kSumButtons[]{
    {"SumaKwotOperacji", "Ʃ Kwot Operacji"},
    {"SumaWinien", "Ʃ Suma Winien"},
    {"SumaMa", "Ʃ Suma Ma"},
};

} // namespace

const char* sumButtonCaption(const char* controlElement)
{
    // Compares the text, not the pointers, and case counts: "SumaMa" finds its caption, "sumama"
    // gives "".
    for (const SumButton& b : kSumButtons)
        if (qstrcmp(b.element, controlElement) == 0)
            return b.caption;
    return "";
}

const SectionView& sectionView(MappingTable section)
{
    for (const SectionView& v : kViews)
        if (v.section == section)
            return v;
    return kViews[0];
}

} // namespace tabulo::ui
