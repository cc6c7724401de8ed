#include "commands.h"

namespace tabulo::cli {

// Placeholder until its layer is built.
int runLoad(const QStringList&)
{
    err() << "Polecenie \"load\" nie jest jeszcze dostępne w tej wersji.\n";
    return Usage;
}

} // namespace tabulo::cli
