/*
 * Turns a file request into a Qt file dialog and returns the chosen name. showFileDialog() sets
 * the dialog up from the request, and qtNameFilters() translates the filter text, using anyCase()
 * to spell each pattern so that it matches both letter cases.
 */
#include "filedialogs.h"

#include <QFileDialog>

namespace tabulo::ui {

namespace {
// "*JPK*.XML" → "*[Jj][Pp][Kk]*.[Xx][Mm][Ll]": QFileDialog matches case-sensitively here.
QString anyCase(const QString& pattern)
{
    QString out;
    for (const QChar c : pattern) {
        // Digits, dots and wildcards have no second case and are copied as they are.
        if (c.isLetter() && c.toLower() != c.toUpper())
            out += QStringLiteral("[%1%2]").arg(c.toUpper(), c.toLower());
        else
            out += c;
    }
    return out;
}
} // namespace

QStringList qtNameFilters(const QString& systemFilter)
{
    const QStringList parts = systemFilter.split(u'|');
    QStringList filters;
    // Descriptions and patterns alternate: "Opis|*.A;*.B|Opis 2|*.*" gives "Opis (*.[Aa] *.[Bb])"
    // and "Opis 2 (*)". A last description without patterns is dropped. "*.*" becomes "*" so that
    // names without a dot match too.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString& p : parts.at(i + 1).split(u';', Qt::SkipEmptyParts))
            patterns << (p == QLatin1String("*.*") ? QStringLiteral("*") : anyCase(p.trimmed()));
        filters << QStringLiteral("%1 (%2)").arg(parts.at(i), patterns.join(u' '));
    }
    return filters;
}

QString showFileDialog(QWidget* parent, const FileRequest& request)
{
    QFileDialog dialog(parent, request.title);
    const bool save = request.mode == FileRequest::Mode::Save;
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // The commands ask before replacing a file themselves.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    dialog.setNameFilters(qtNameFilters(request.filter));
    dialog.setDefaultSuffix(request.defaultSuffix);
    if (!request.initial.isEmpty())
        dialog.selectFile(request.initial);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

} // namespace tabulo::ui
