#include "enablingrules.h"

#include "sectionview.h"

namespace tabulo::ui {

const QStringList& ruledNames()
{
    static const QStringList names = [] {
        QStringList l{"edx_Nag_Start", "edx_Nag_Koniec",         "Act_ImportNaglowek", "gb_Exe",
                      "chb_nag_OdDrugiegoWiersza", "act_Importuj", "act_ImportujZAplikacji"};
        for (const SectionSpec& s : jpkKr1().sections)
            l << blockControl(s.mapping, BlockSetting::Start) << blockControl(s.mapping, BlockSetting::End)
              << QString::fromLatin1(sectionView(s.mapping).importAction);
        l << QStringLiteral("edx_Wyroznik");
        return l;
    }();
    return names;
}

EnablingState applyEnablingRules(Workspace& ws, bool wyroznikClicked)
{
    EnablingState s;
    const auto on = [&ws](const char* name) { return ws.controlChecked(QString::fromLatin1(name)); };

    // Header: the markers only for the common file, the end marker only in the column layout.
    const bool nagCommon = on("rb_nag_WspolnyPlik");
    s["edx_Nag_Start"].enabled = nagCommon;
    s["edx_Nag_Koniec"].enabled = nagCommon && on("rb_nag_kolumny");
    s["Act_ImportNaglowek"].enabled = on("rb_nag_OsobnyPlik");
    s["chb_nag_OdDrugiegoWiersza"].enabled = on("rb_nag_wiersz");
    // The client application writes a common file, so it is offered only with the header in one.
    s["gb_Exe"].visible = nagCommon;
    if (!nagCommon)
        ws.setControlChecked(QStringLiteral("chb_Imp_Application"), false);

    // Sections: their own import command only when they come from a file of their own.
    bool anyCommon = nagCommon;
    for (const SectionSpec& sec : ws.document().sections) {
        const bool common = ws.blockChecked(sec.mapping, BlockSetting::CommonFile);
        anyCommon = anyCommon || common;
        s[blockControl(sec.mapping, BlockSetting::Start)].enabled = common;
        s[blockControl(sec.mapping, BlockSetting::End)].enabled = common;
        s[QString::fromLatin1(sectionView(sec.mapping).importAction)].enabled = ws.blockChecked(sec.mapping, BlockSetting::OwnFile);
    }

    const bool viaApplication = on("chb_Imp_Application");
    s["act_Importuj"].enabled = anyCommon && !viaApplication;
    s["act_ImportujZAplikacji"].visible = viaApplication;
    s["edx_Wyroznik"].enabled = !wyroznikClicked || on("chb_wyroznik");
    return s;
}

} // namespace tabulo::ui
