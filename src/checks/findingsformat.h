#pragma once

#include "bookchecks.h"

#include <QByteArray>
#include <QString>
#include <vector>

namespace tabulo::checks {

/// "błąd" or "ostrzeżenie".
[[nodiscard]] QString severityText(Severity s);
/// Where a finding lies, for people: "KontoZapis, wiersz 17" or "ZOiS (całe zestawienie)".
[[nodiscard]] QString locationText(const Finding& f);
/// One line per finding: severity, place, key, code and message.
[[nodiscard]] QString findingsText(const std::vector<Finding>& findings);
/// UTF-8 CSV with a header row: code, severity, message, table, row, key (empty for none).
[[nodiscard]] QByteArray findingsCsv(const std::vector<Finding>& findings);
/// A JSON array of objects with "code", "severity", "message", "table", "row" and "key"
/// (row and key null when there are none).
[[nodiscard]] QByteArray findingsJson(const std::vector<Finding>& findings);
/// "Błędy: 2, ostrzeżenia: 5".
[[nodiscard]] QString countsText(const CheckResult& result);

} // namespace tabulo::checks
