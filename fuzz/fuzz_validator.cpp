// The validator's preparation: the document checked for being well-formed, its validation block
// found and the namespace and schema derived from it, with and without the declaration block.
// Nothing is downloaded: the preparation loads no schema, and the network is off anyway.
#include "fuzzutil.h"

#include "core/prompter.h"
#include "schema/validator.h"

using namespace tabulo;
using namespace tabulo::schema;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::quietQt();
    const QString path = fuzz::scratchFile(fuzz::bytes(data, size));
    ValidationOptions options;
    options.schemasDir = QStringLiteral("/nonexistent-tabulo-schemas");
    options.allowNetwork = false;
    RecordingPrompter prompter;
    for (const bool noDek : {false, true}) {
        WalidatorXML v(prompter, options);
        v.inputs.xmlFile = path;
        v.inputs.noDek = noDek;
        (void)v.WczytajXML();
        (void)locationFromSchemaLocation(v.xsdNode.schemaLocation);
    }
    return 0;
}
