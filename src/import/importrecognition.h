#pragma once

#include "core/workspace.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <vector>

class QIODevice;

namespace tabulo {

/// The items of an import file's format that the recognition tells.
enum class FormatItem { Encoding, Separator, Quote, Decimal, DateFormat };
inline constexpr std::array<FormatItem, 5> kFormatItems{FormatItem::Encoding, FormatItem::Separator, FormatItem::Quote,
                                                        FormatItem::Decimal, FormatItem::DateFormat};

/// One block of an import file: the lines after a marker line, up to the next marker.
struct RecognisedBlock
{
    /// The marker line (0-based) and its text; -1 and empty for lines at the top without a marker.
    qsizetype markerLine = -1;
    QString marker;
    /// The block's first line (0-based) and its number of lines (blank ones included).
    qsizetype firstLine = 0;
    qsizetype lineCount = 0;
    /// The number of fields most of its lines have (separators outside quotes, plus one).
    int fields = 0;
    /// Whether the first line is a row of names; nothing when it cannot be told.
    std::optional<bool> headerRow;
    double headerCertainty = 0;
    /// The block's first lines as bytes (at most kHeadLines of them, each cut at kHeadBytes).
    std::vector<QByteArray> head;

    static constexpr int kHeadLines = 64;
    static constexpr qsizetype kHeadBytes = 64 * 1024;
};

/// What the recognition tells of an import file. An item it cannot tell is empty, with the reason.
struct ImportRecognition
{
    /// The item of "Standard zanków :" (Setting::Encoding): 0 Windows-1250, 1 UTF-8, 2 DOS-852.
    std::optional<int> codePage;
    /// The field separator: ';', '\t', ',' or '|'.
    std::optional<char> separator;
    /// The character that quotes fields (informative: the parser always reads '"').
    std::optional<char> quote;
    /// The decimal sign: ',' or '.'.
    std::optional<char> decimal;
    /// The item of "Format daty :" (Setting::DateFormat), 0 to 3.
    std::optional<int> dateFormat;
    /// How sure the recognition is of each item, 0 to 1 (indexed by FormatItem).
    std::array<double, 5> certainty{};
    /// Why an item was not recognised (indexed by FormatItem; empty for a recognised one).
    std::array<QString, 5> why;
    /// Length of the byte-order mark the file starts with (0 without one).
    int bomLength = 0;
    /// Number of lines of the whole file.
    qsizetype lineCount = 0;
    /// The blocks, in file order; blocks without lines (those after an end marker) are left out.
    std::vector<RecognisedBlock> blocks;

    [[nodiscard]] bool recognised(FormatItem item) const;
    [[nodiscard]] double certaintyOf(FormatItem item) const { return certainty[static_cast<size_t>(item)]; }
    /// The Polish names of the items not recognised, each with its reason.
    [[nodiscard]] QStringList unrecognised() const;
    /// A line of a block's head as text in the recognised code page (Windows-1250 when unknown).
    [[nodiscard]] QString text(QByteArrayView line) const;
};

/// Reads the format from the device's first MiB and the marker lines from all of it, in one pass;
/// throws TabuloError when it cannot be read.
[[nodiscard]] ImportRecognition recogniseImport(QIODevice& device, const QString& fileName);
/// The same for a file ("-" is the standard input); throws TabuloError when it cannot be opened.
[[nodiscard]] ImportRecognition recogniseImportFile(const QString& fileName);

/// The format read from the first MiB alone is taken from this many bytes.
inline constexpr qsizetype kRecognitionSample = qsizetype(1) << 20;

/// Polish name of an item ("strona kodowa", "separator pola", ...).
[[nodiscard]] QString formatItemName(FormatItem item);
/// "windows-1250", "utf-8", "ibm852" for the code page items; empty for any other.
[[nodiscard]] QString codePageName(int item);
/// The separator setting's item for a separator (-1 for none of the four).
[[nodiscard]] int separatorItem(char separator);
/// The decimal sign setting's item for a decimal sign.
[[nodiscard]] int decimalItem(char decimal);
/// The items of "Format daty :": "DD-MM-RRRR", "RRRR-MM-DD", "DDMMRRRR", "RRRRMMDD".
[[nodiscard]] QString dateFormatText(int item);

/// Decodes one line of bytes in the code page of an item of the code page setting (Windows-1250
/// for any other).
[[nodiscard]] QString decodeImportLine(QByteArrayView bytes, int codePage);

/// The names of the settings of one import block (header or section).
/// The mapping tables that read a block of the import file: the header's, then each section's.
[[nodiscard]] std::vector<MappingTable> blockTables(const DocumentSpec& doc = jpkKr1());

/// The first lines of a mapping table's block as the import would read them.
struct BlockLines
{
    /// The lines, split as the import splits them; the header in the column layout is one line.
    QStringList lines;
    /// The 0-based number of the first of them in the file.
    qsizetype firstLine = -1;
    /// Why there are none (the file cannot be read, the marker is missing); empty otherwise.
    QString problem;
};
/// Reads up to maxLines data lines of the block with the workspace's settings (code page, markers,
/// the first line skipped), stopping there: the rest of a large file is not read.
[[nodiscard]] BlockLines readBlockLines(const Workspace& ws, MappingTable t, const QString& fileName, int maxLines);

} // namespace tabulo
