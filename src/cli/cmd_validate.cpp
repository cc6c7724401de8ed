#include "commands.h"

namespace tabulo::cli {

// Placeholder until its layer is built.
int runValidate(const QStringList&)
{
    err() << "Polecenie \"validate\" nie jest jeszcze dostępne w tej wersji.\n";
    return Usage;
}

} // namespace tabulo::cli
