/*
 * Feeds a table of argument lists to CommandLine::parse and checks the settings file name and both
 * switches. The parsed cnf then goes into a Workspace, whose status text must name the requested
 * configuration.
 */
#include "core/settings.h"
#include "core/workspace.h"

#include <gtest/gtest.h>

using namespace tabulo;

namespace {
struct Case
{
    QStringList args;
    QString settingsFile;
    bool k;
    bool xml;
    QString status;
};
} // namespace

TEST(CommandLine, SwitchesSelectTheSettingsFileAndTabs)
{
    // In {"-cnf", "-k"} the second argument stays a switch, so the cnf value is empty and the file
    // is JPK_KR1_Config.ini. A value with separators gives the file name just its last part (a\b
    // becomes b.ini), while the status text shows it whole. Of two -cnf switches the first wins.
    const Case cases[] = {
        {{}, "JPK_KR1_Ustawienia.ini", false, false, ""},
        {{"-cnf:05"}, "JPK_KR1_Config05.ini", false, false, "Zadana konfiguracja [05] | "},
        {{"/CNF:05"}, "JPK_KR1_Config05.ini", false, false, "Zadana konfiguracja [05] | "},
        {{"-cnf05"}, "JPK_KR1_Config05.ini", false, false, "Zadana konfiguracja [05] | "},
        {{"-cnf", "05"}, "JPK_KR1_Config05.ini", false, false, "Zadana konfiguracja [05] | "},
        {{"-cnf", "-k"}, "JPK_KR1_Config.ini", true, false, ""},
        {{"-cnf:"}, "JPK_KR1_Config.ini", false, false, ""},
        {{"-cnfA"}, "JPK_KR1_ConfigA.ini", false, false, "Zadana konfiguracja [A] | "},
        {{"-cnf:a\\b"}, "b.ini", false, false, "Zadana konfiguracja [a\\b] | "},
        {{"-cnf:c:x"}, "x.ini", false, false, "Zadana konfiguracja [c:x] | "},
        {{"-cnf:../../etc/x"}, "x.ini", false, false, "Zadana konfiguracja [../../etc/x] | "},
        {{"-cnf:1", "-cnf:2"}, "JPK_KR1_Config1.ini", false, false, "Zadana konfiguracja [1] | "},
        {{"-kx"}, "JPK_KR1_Ustawienia.ini", false, false, ""},
        {{"-K"}, "JPK_KR1_Ustawienia.ini", true, false, ""},
        {{"/k", "/XML"}, "JPK_KR1_Ustawienia.ini", true, true, ""},
        {{"-xmlx", "k", "cnf:1"}, "JPK_KR1_Ustawienia.ini", false, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const auto cl = CommandLine::parse(c.args);
        EXPECT_EQ(cl.settingsFileName(), c.settingsFile);
        EXPECT_EQ(cl.k, c.k);
        EXPECT_EQ(cl.xml, c.xml);
        // A new workspace for each case, so no cnf carries over.
        Workspace ws;
        ws.cnf = cl.cnf;
        EXPECT_EQ(ws.statusText(), c.status);
    }
}
