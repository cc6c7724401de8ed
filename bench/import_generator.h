#pragma once

#include <QString>
#include <cstdint>

namespace tabulo::bench {

/// Sizes of the generated common file.
struct ImportSizes
{
    std::int64_t zois = 5'000;
    std::int64_t dziennik = 200'000;
    std::int64_t kontoZapis = 1'000'000;
};

/// What was written.
struct GeneratedImport
{
    QString dataFile;     ///< the common file (Windows-1250 or UTF-8)
    QString settingsFile; ///< settings with mapping tables for every field
    std::int64_t lines = 0;
    std::int64_t bytes = 0;
};

/// Writes a common file with a header and the three ledger blocks, and a settings file whose mapping
/// tables map every field (a few rows with defaults, substitutions and conditions). The file is
/// written as it is generated, so the generator itself needs little memory.
GeneratedImport generateImport(const QString& dir, const ImportSizes& sizes, bool utf8 = false);

/// The same books for JPK_KR_PD: the same header, accounts, entries and postings, each posting
/// split into its Winien line and its Ma line (so twice as many posting lines), which name their
/// entry by its number; with a JPK_KR_PD settings file whose mapping tables read them.
GeneratedImport generatePdImport(const QString& dir, const ImportSizes& sizes);

} // namespace tabulo::bench
