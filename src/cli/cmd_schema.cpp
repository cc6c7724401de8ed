#include "commands.h"

namespace tabulo::cli {

// Placeholder until its layer is built.
int runSchema(const QStringList&)
{
    err() << "Polecenie \"schema\" nie jest jeszcze dostępne w tej wersji.\n";
    return Usage;
}

} // namespace tabulo::cli
