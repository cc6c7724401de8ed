#include "headertab.h"

#include "core/prompter.h"
#include "core/workspace.h"
#include "dateedit.h"
#include "jpk/writer.h"

#include <QAction>
#include <QCheckBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QValidator>
#include <QVBoxLayout>

namespace tabulo::ui {

namespace {

// Accepts a text within the limit, or one no longer than the text the box already holds.
class TypingLimit : public QValidator
{
public:
    TypingLimit(QLineEdit* edit, int max) : QValidator(edit), m_max(max), m_held(edit->text().size())
    {
        connect(edit, &QLineEdit::textChanged, this, [this](const QString& t) { m_held = t.size(); });
    }
    State validate(QString& input, int&) const override
    {
        return input.size() <= m_max || input.size() <= m_held ? Acceptable : Invalid;
    }

private:
    int m_max;
    qsizetype m_held;
};

QLineEdit* makeEdit(const HeaderFieldSpec& f, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(f.boxName());
    if (f.size > 0)
        limitTyping(e, f.size);
    return e;
}

// The header fields of one parent element that have a box, in the description's order.
std::vector<const HeaderFieldSpec*> boxesUnder(const Workspace& ws, const char* parent)
{
    std::vector<const HeaderFieldSpec*> out;
    for (const HeaderFieldSpec& f : ws.document().header)
        if (*f.box && qstrcmp(f.parent, parent) == 0)
            out.push_back(&f);
    return out;
}

QToolButton* actionButton(QAction* a, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    // The designed name where the button has one of its own.
    b->setObjectName(a->objectName() == QLatin1String("act_ImportujZAplikacji") ? QStringLiteral("bb_Imp_Aplikacja")
                                                                                 : QStringLiteral("bb_") + a->objectName());
    b->setDefaultAction(a);
    // A hidden command hides its button, as its menu entry and tool button do.
    b->setVisible(a->isVisible());
    QObject::connect(a, &QAction::changed, b, [a, b] { b->setVisible(a->isVisible()); });
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    b->setMinimumHeight(26);
    return b;
}

} // namespace

void limitTyping(QLineEdit* edit, int maxLength) { edit->setValidator(new TypingLimit(edit, maxLength)); }

HeaderTab::HeaderTab(Workspace& ws, Prompter& prompter, const QList<std::pair<QAction*, int>>& buttons, FileChooser chooser,
                     QWidget* parent)
    : QWidget(parent), m_ws(ws), m_prompter(prompter), m_chooser(std::move(chooser))
{
    setObjectName(QStringLiteral("ts_Naglowek"));

    // "Naglowek XML": the output file and the header values.
    auto* nag = new QGroupBox(QStringLiteral("Naglowek XML"), this);
    nag->setObjectName(QStringLiteral("gb_Naglowek"));
    auto* nagForm = new QVBoxLayout(nag);
    nagForm->addWidget(new QLabel(QStringLiteral("Nazwa wynikowa dla pliku JPK (XML)"), nag));
    auto* fnRow = new QHBoxLayout;
    fnRow->setSpacing(1);
    m_fnJpk = new QLineEdit(nag);
    m_fnJpk->setObjectName(QStringLiteral("fn_JPK"));
    auto* browse = new QToolButton(nag);
    browse->setObjectName(QStringLiteral("fn_JPK_button"));
    browse->setText(QStringLiteral("…"));
    browse->setFocusPolicy(Qt::NoFocus);
    fnRow->addWidget(m_fnJpk, 1);
    fnRow->addWidget(browse);
    nagForm->addLayout(fnRow);
    connect(browse, &QToolButton::clicked, this, &HeaderTab::browseOutput);
    connect(m_fnJpk, &QLineEdit::editingFinished, this, &HeaderTab::fileNameLeft);

    // The header's boxes: a check box on a line of its own, the others in a form, a box marked
    // "beside the previous" on the previous box's line. A box the file does not carry is shown
    // but not edited; a short code gets a narrow box.
    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QHBoxLayout* line = nullptr;
    bool narrowLine = false;
    const auto endLine = [&] {
        if (line && narrowLine)
            line->addStretch(1);
    };
    for (const HeaderFieldSpec* f : boxesUnder(ws, "Naglowek")) {
        const QString label = QString::fromUtf8(f->label);
        if (f->kind == ControlKind::Check) {
            auto* check = new QCheckBox(label, nag);
            check->setObjectName(f->boxName());
            check->setEnabled(f->role != HeaderRole::Fixed);
            nagForm->addWidget(check);
            continue;
        }
        QWidget* box = nullptr;
        const bool narrow = f->kind == ControlKind::Text && f->size > 0 && f->size <= 4;
        if (f->kind == ControlKind::Date) {
            box = new DateEdit(f->boxName(), prompter, nag);
        } else {
            QLineEdit* edit = makeEdit(*f, nag);
            if (narrow)
                edit->setMaximumWidth(10 * f->size + 30);
            if (f->role == HeaderRole::Stamp) {
                m_stamp = edit;
                m_stamp->installEventFilter(this);
                m_stamp->setToolTip(QStringLiteral("Dwuklik wstawia bieżący czas"));
            }
            box = edit;
        }
        if (f->besidePrevious && line) {
            auto* besideLabel = new QLabel(label, nag);
            besideLabel->setBuddy(box);
            line->addSpacing(8);
            line->addWidget(besideLabel);
        } else {
            endLine();
            line = new QHBoxLayout;
            narrowLine = true;
            form->addRow(label, line);
        }
        line->addWidget(box, narrow ? 0 : 1);
        narrowLine = narrowLine && narrow;
    }
    endLine();
    nagForm->addLayout(form);

    // " Akcja ": the commands and the check after generation.
    auto* akcja = new QGroupBox(QStringLiteral(" Akcja "), this);
    akcja->setObjectName(QStringLiteral("gb_Akcja"));
    auto* grid = new QGridLayout(akcja);
    int rows[2] = {0, 0};
    for (const auto& [a, column] : buttons)
        grid->addWidget(actionButton(a, akcja), rows[column - 1]++, column - 1);
    auto* verify = new QCheckBox(QStringLiteral("Zweryfukuj po wygenerowaniu"), akcja);
    verify->setObjectName(QStringLiteral("chb_Weryfikuj"));
    grid->addWidget(verify, rows[0], 0);
    grid->setRowStretch(4, 1);

    // The entity: identifier and address.
    auto* ident = new QGroupBox(QStringLiteral(" Identyfikator Podmiotu "), this);
    ident->setObjectName(QStringLiteral("gb_Identyfikator"));
    auto* identForm = new QFormLayout(ident);
    identForm->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    for (const HeaderFieldSpec* f : boxesUnder(ws, "Podmiot1/IdentyfikatorPodmiotu"))
        identForm->addRow(QString::fromUtf8(f->label), makeEdit(*f, ident));

    auto* adres = new QGroupBox(QStringLiteral(" Adres Podmiotu "), this);
    adres->setObjectName(QStringLiteral("gb_Adres"));
    auto* adresGrid = new QGridLayout(adres);
    // Two boxes a line in the file's order, the longer one of each pair on the left.
    const std::vector<const HeaderFieldSpec*> address = boxesUnder(ws, "Podmiot1/AdresPodmiotu");
    for (size_t i = 0; i < address.size(); ++i) {
        const size_t pairStart = i - i % 2;
        const bool swap = pairStart + 1 < address.size() && address[pairStart + 1]->size > address[pairStart]->size;
        const HeaderFieldSpec& f = *address[swap ? pairStart + (1 - i % 2) : i];
        const int r = static_cast<int>(i / 2), c = static_cast<int>(i % 2) * 2;
        auto* label = new QLabel(QString::fromUtf8(f.label), adres);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        QLineEdit* e = makeEdit(f, adres);
        label->setBuddy(e);
        adresGrid->addWidget(label, r, c);
        adresGrid->addWidget(e, r, c + 1);
    }
    adresGrid->setColumnStretch(1, 3);
    adresGrid->setColumnStretch(3, 1);

    auto* leftColumn = new QVBoxLayout;
    leftColumn->addWidget(nag);
    leftColumn->addWidget(akcja);
    leftColumn->addStretch(1);
    auto* rightColumn = new QVBoxLayout;
    rightColumn->addWidget(ident);
    rightColumn->addWidget(adres);
    rightColumn->addStretch(1);
    auto* columns = new QHBoxLayout(this);
    columns->addLayout(leftColumn, 1);
    columns->addLayout(rightColumn, 1);
}

bool HeaderTab::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_stamp && event->type() == QEvent::MouseButtonDblClick) {
        jpk::stampCreationTime(m_ws);
        m_stamp->setText(m_ws.text(QStringLiteral("ed_DataWytworzeniaJPK")));
        emit valueSet(m_stamp->objectName());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void HeaderTab::browseOutput()
{
    FileRequest r;
    r.mode = FileRequest::Mode::Save;
    r.filter = QStringLiteral("Plik JPK (*.XML)|*JPK*.XML");
    r.defaultSuffix = QStringLiteral("xml");
    r.initial = m_fnJpk->text();
    const QString chosen = m_chooser(r);
    if (chosen.isEmpty())
        return;
    m_ws.setText(QStringLiteral("fn_JPK"), chosen);
    m_fnJpk->setText(chosen);
    fileNameLeft();
}

void HeaderTab::fileNameLeft()
{
    m_ws.setText(QStringLiteral("fn_JPK"), m_fnJpk->text());
    jpk::applyFileNameRule(m_ws, m_prompter);
    const QString fixed = m_ws.text(QStringLiteral("fn_JPK"));
    if (fixed != m_fnJpk->text())
        m_fnJpk->setText(fixed);
    emit valueSet(QStringLiteral("fn_JPK"));
}

} // namespace tabulo::ui
