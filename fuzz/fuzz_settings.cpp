// The settings-file reader: a file read as the program starts with it (the values, the
// placement, the grid layouts and the five mapping tables stored as texts), then written back.
#include "fuzzutil.h"

#include "core/settings.h"
#include "core/workspace.h"
#include "import/mappingsession.h"

using namespace tabulo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::quietQt();
    const QString path = fuzz::scratchFile(fuzz::bytes(data, size));
    Workspace ws;
    SettingsFile settings;
    (void)loadSession(ws, settings, CommandLine{}, path);
    // What the program writes at its end must read again.
    saveSettings(ws, settings.ini, QSize(1920, 1080));
    IniFile again;
    again.parse(settings.ini.toText());
    return 0;
}
