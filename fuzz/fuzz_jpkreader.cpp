// The JPK_KR reader: a file loaded into a fresh workspace by the load command.
#include "fuzzutil.h"

#include "core/prompter.h"
#include "core/workspace.h"
#include "jpk/reader.h"

#include <string_view>

using namespace tabulo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::quietQt();
    const QString path = fuzz::scratchFile(fuzz::bytes(data, size));
    Workspace ws;
    RecordingPrompter prompter;
    jpk::LoadCounts counts;
    (void)jpk::loadJpk(ws, prompter, path, &counts);
    // The number reading on its own, over the first line.
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    Amount amount;
    (void)jpk::textToAmount(all.substr(0, all.find('\n')), amount);
    return 0;
}
