#include "commands.h"

namespace tabulo::cli {

// Placeholder until its layer is built.
int runImport(const QStringList&)
{
    err() << "Polecenie \"import\" nie jest jeszcze dostępne w tej wersji.\n";
    return Usage;
}

} // namespace tabulo::cli
