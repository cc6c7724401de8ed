#pragma once

#include "core/amount.h"

#include <QString>
#include <string_view>
#include <vector>

namespace tabulo {
class Workspace;
class Prompter;
class Progress;
} // namespace tabulo

namespace tabulo::jpk {

/// How the load command ended.
enum class LoadStatus {
    Loaded,      ///< "Wczytano pozycji ..." was shown
    OpenFailed,  ///< "Błąd wczytania pliku XML": nothing changed
    NotJpk,      ///< "Plik XML nie zawiera bloku <JPK>": nothing changed
    WrongSystem, ///< the kodSystemowy attribute is not "JPK_KR (1)": nothing changed
    Stopped,     ///< a value could not be read; the rows posted before it stay
};

/// Rows read per section by the last load.
struct LoadCounts
{
    int zois = 0;
    int dziennik = 0;
    int zapisy = 0;
    int naglowek = 0; ///< header and entity edit boxes given a value that is not empty
    /// Rows read per section, in the order of the document's sections.
    std::vector<int> sections;
};

/// The load command (act_LoadFromJPK): reads a JPK_KR file's header, entity and the rows of its
/// sections, as the workspace's document description lays them out, into the workspace. The file
/// is read as a stream: memory holds the tables and a window of the text whatever the file's size,
/// and the workspace changes only once the whole file has parsed. The progress, when given, counts
/// the bytes read.
LoadStatus loadJpk(Workspace& ws, Prompter& prompter, const QString& fileName, LoadCounts* counts = nullptr,
                   Progress* progress = nullptr);

/// An amount element's text: an optional sign, digits with "." and further digits, nothing else
/// (the schema's decimal; no exponent). out is set unless it is no amount or too large.
[[nodiscard]] AmountRead textToAmount(std::string_view text, Amount& out);

} // namespace tabulo::jpk
