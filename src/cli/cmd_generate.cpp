#include "commands.h"

namespace tabulo::cli {

// Placeholder until its layer is built.
int runGenerate(const QStringList&)
{
    err() << "Polecenie \"generate\" nie jest jeszcze dostępne w tej wersji.\n";
    return Usage;
}

} // namespace tabulo::cli
