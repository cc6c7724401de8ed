#pragma once

// A JPK_KR_PD configuration made beside the JPK_KR(1) one in use: its name asked for and checked,
// its settings file written; and the note on the postings' mapping page of such a configuration.

#include "core/settings.h"
#include "core/workspace.h"

#include <QDialog>
#include <QString>
#include <functional>
#include <optional>

class QDialogButtonBox;
class QLabel;
class QLineEdit;

namespace tabulo::ui {

class MappingGrid;

/// Why a configuration cannot be named so in folder (empty, unusable in a file name, its file
/// already there); empty when it can.
[[nodiscard]] QString newConfigurationProblem(const QString& folder, const QString& name);

/// The command line that opens the configuration named name, with the other switches of cl.
[[nodiscard]] CommandLine namedCommandLine(const CommandLine& cl, const QString& name);

/// Writes at path (atomically) the JPK_KR_PD configuration derived from the JPK_KR(1) workspace
/// kr1, for the command line cl that names it. False, with the reason, when the file exists by
/// now, is in use or cannot be written; an existing file is never replaced.
bool writeDerivedConfiguration(const Workspace& kr1, const CommandLine& cl, const QString& path,
                               QString* reason);

/// Asks for the new configuration's name, given the folder its file goes to; nullopt when cancelled.
using ConfigurationNamer = std::function<std::optional<QString>(const QString& folder)>;

/// "Nowa konfiguracja JPK_KR_PD": the name, the file it gives and what stands in its way.
class NewConfigurationDialog : public QDialog
{
    Q_OBJECT
public:
    explicit NewConfigurationDialog(const QString& folder, QWidget* parent = nullptr);

    [[nodiscard]] QString name() const;
    [[nodiscard]] QLineEdit* nameEdit() const { return m_name; }
    /// The dialog shown over parent; nullopt when cancelled.
    [[nodiscard]] static std::optional<QString> ask(QWidget* parent, const QString& folder);

private:
    void check();

    QString m_folder;
    QLineEdit* m_name = nullptr;
    QLabel* m_file = nullptr;
    QLabel* m_problem = nullptr;
    QDialogButtonBox* m_buttons = nullptr;
};

/// On the mapping page of a section whose lines carry one side only (the PD postings), a note
/// shown while the grid's table holds its defaults: why it does, and which command reads the
/// postings of a JPK_KR(1) file. Nothing for other sections.
void addDefaultMappingNote(QWidget* page, MappingGrid& grid, Workspace& ws);

} // namespace tabulo::ui
