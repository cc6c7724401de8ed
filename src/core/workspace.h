#pragma once

#include "documentstructure.h"
#include "ledgertable.h"
#include "markerfile.h"
#include "settingkeys.h"
#include "stringgrid.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <vector>

namespace tabulo {

/// The five mapping tables of JPK_KR(1)'s import configuration.
inline constexpr std::array<MappingTable, 5> kMappingTables{MappingTable::NAG, MappingTable::ZOiS, MappingTable::DZ,
                                                            MappingTable::KZ, MappingTable::DEF};
/// One column of a ledger grid's stored layout.
struct GridColumnLayout
{
    QString field;
    int position = 0;
    int width = 0; ///< -1 marks a hidden column
    bool operator==(const GridColumnLayout&) const = default;
};

/// The stored place of the main window.
struct WindowPlacement
{
    std::optional<int> flags;
    std::optional<int> pixelsPerInch;
    QString minMaxPos; ///< "%d,%d,%d,%d"
    QString normPos;   ///< "%d,%d,%d,%d": left, top, right, bottom
};

/// Everything the main window owns: header and entity values, control values, the ledger tables,
/// the mapping tables and their modified flags. The desktop window is a view of it.
class Workspace
{
public:
    explicit Workspace(const DocumentSpec& document = jpkKr1());

    /// The document type the workspace holds.
    [[nodiscard]] const DocumentSpec& document() const { return *m_document; }

    // Typed values: what the engine reads and writes.

    /// A setting's text (Text kinds).
    [[nodiscard]] QString text(Setting s) const { return controlText(controlName(s)); }
    void setText(Setting s, const QString& value) { setControlText(controlName(s), value); }
    /// A check box setting.
    [[nodiscard]] bool checked(Setting s) const { return controlChecked(controlName(s)); }
    void setChecked(Setting s, bool value) { setControlChecked(controlName(s), value); }
    /// A drop-down setting's item (-1 for none).
    [[nodiscard]] int choice(Setting s) const { return controlIndex(controlName(s)); }
    void setChoice(Setting s, int index) { setControlIndex(controlName(s), index); }
    /// The code page of the import file.
    [[nodiscard]] ImportEncoding encoding() const;

    /// A block's text setting (its start or end line).
    [[nodiscard]] QString blockText(MappingTable block, BlockSetting s) const;
    void setBlockText(MappingTable block, BlockSetting s, const QString& value);
    /// A block's choice or check box; choosing one of a group clears the others.
    [[nodiscard]] bool blockChecked(MappingTable block, BlockSetting s) const;
    void setBlockChecked(MappingTable block, BlockSetting s, bool value);

    /// A header element's text ("NIP"); empty for an element without a box.
    [[nodiscard]] QString header(const HeaderFieldSpec& h) const { return controlText(headerBox(h)); }
    [[nodiscard]] QString header(QStringView element) const;
    void setHeader(const HeaderFieldSpec& h, const QString& value);
    void setHeader(QStringView element, const QString& value);
    /// A header date ("DataOd"); nothing for no date.
    [[nodiscard]] std::optional<QDate> headerDate(const HeaderFieldSpec& h) const { return controlDate(headerBox(h)); }
    [[nodiscard]] std::optional<QDate> headerDate(QStringView element) const;
    void setHeaderDate(const HeaderFieldSpec& h, std::optional<QDate> value);
    void setHeaderDate(QStringView element, std::optional<QDate> value);
    /// A header check box ("Znacznik_EST").
    [[nodiscard]] bool headerChecked(const HeaderFieldSpec& h) const { return controlChecked(headerBox(h)); }
    [[nodiscard]] bool headerChecked(QStringView element) const;
    void setHeaderChecked(const HeaderFieldSpec& h, bool value);
    void setHeaderChecked(QStringView element, bool value);

    // Values by the window's control name: for the settings file and the window's binder only.

    /// The kind of a named control, or nothing when there is no such control.
    [[nodiscard]] std::optional<ControlKind> controlKind(const QString& name) const;
    [[nodiscard]] QString controlText(const QString& name) const { return m_texts.value(name); }
    void setControlText(const QString& name, const QString& value);
    /// Selecting a radio button clears the others of its group.
    [[nodiscard]] bool controlChecked(const QString& name) const { return m_checks.value(name); }
    void setControlChecked(const QString& name, bool value);
    /// Selected item of a drop-down list (-1 for none); a number outside the list selects none.
    [[nodiscard]] int controlIndex(const QString& name) const { return m_indices.value(name, -1); }
    void setControlIndex(const QString& name, int index);
    /// Number of items of a drop-down list.
    [[nodiscard]] int controlItemCount(const QString& name) const;
    [[nodiscard]] std::optional<QDate> controlDate(const QString& name) const { return m_dates.value(name); }
    void setControlDate(const QString& name, std::optional<QDate> value);

    /// The grey hint text of the office code's box (persisted on its own).
    QString kodUrzeduHint;
    /// The selected tab's name (one of pageNames).
    QString activePage = headerPageName();

    /// The ledger table of a section's mapping table (NAG and DEF have none).
    [[nodiscard]] LedgerTable& ledger(MappingTable t);
    [[nodiscard]] const LedgerTable& ledger(MappingTable t) const;
    /// The ledger tables in the order of the document's sections.
    [[nodiscard]] std::vector<LedgerTable>& ledgers() { return m_ledgers; }
    [[nodiscard]] const std::vector<LedgerTable>& ledgers() const { return m_ledgers; }

    [[nodiscard]] LedgerTable& zois() { return ledger(MappingTable::ZOiS); }
    [[nodiscard]] LedgerTable& dziennik() { return ledger(MappingTable::DZ); }
    [[nodiscard]] LedgerTable& kontoZapis() { return ledger(MappingTable::KZ); }
    [[nodiscard]] const LedgerTable& zois() const { return ledger(MappingTable::ZOiS); }
    [[nodiscard]] const LedgerTable& dziennik() const { return ledger(MappingTable::DZ); }
    [[nodiscard]] const LedgerTable& kontoZapis() const { return ledger(MappingTable::KZ); }

    [[nodiscard]] StringGrid& mappingTable(MappingTable t) { return m_grids[static_cast<size_t>(t)]; }
    [[nodiscard]] const StringGrid& mappingTable(MappingTable t) const { return m_grids[static_cast<size_t>(t)]; }
    /// The modified flags SaveNAG, SaveZOiS, SaveDZ, SaveKZ, SaveDEF.
    [[nodiscard]] bool modified(MappingTable t) const { return m_modified[static_cast<size_t>(t)]; }
    void setModified(MappingTable t, bool value) { m_modified[static_cast<size_t>(t)] = value; }

    /// The account markers of the configuration (the settings' marker table of a document that
    /// has one): each account's S_12_1, S_12_2, S_12_3 and S_3, confirmed or only proposed.
    /// They take precedence over the markers of the books' own ZOiS cells.
    MarkerTable markers;
    /// Set when the marker table changed since it was read or stored.
    bool markersModified = false;

    /// The configuration name given with "-cnf" (empty without it).
    QString cnf;
    /// The status line: "Zadana konfiguracja [%s] | " with a named configuration, else empty.
    [[nodiscard]] QString statusText() const;

    /// Lines of the import file of the running import command.
    QStringList impStrings;

    /// Stored layouts of the grids grid_ZOiS, dbg_DZ and dbg_KZ, keyed by grid name.
    QHash<QString, QList<GridColumnLayout>> gridLayouts;
    WindowPlacement placement;

private:
    [[nodiscard]] const HeaderFieldSpec& headerField(QStringView element) const;
    [[nodiscard]] bool isRadio(const QString& name) const;

    QHash<QString, QString> m_texts;
    QHash<QString, bool> m_checks;
    QHash<QString, int> m_indices;
    QHash<QString, std::optional<QDate>> m_dates;
    const DocumentSpec* m_document;
    std::vector<LedgerTable> m_ledgers;
    std::array<StringGrid, 6> m_grids;
    std::array<bool, 6> m_modified{};
};

/// One value a table's import or reading rounded or could not read, in words: "pole KwotaWinien,
/// wiersz 3 (plik a.txt, wiersz 5): ..."; the rounded amount as the table now holds it.
[[nodiscard]] QString describeValueProblem(const LedgerTable& table, const ValueProblem& problem);

/// The values rounded or not read over every table of the workspace: how many there are, and the
/// first max of them described, each after its section's name.
struct ValueProblemList
{
    qsizetype total = 0;
    QStringList lines;
};
[[nodiscard]] ValueProblemList valueProblems(const Workspace& ws, qsizetype max);

} // namespace tabulo
