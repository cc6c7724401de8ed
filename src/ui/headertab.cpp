/*
 * Builds the header page from the document's field descriptions and keeps some of its values in
 * step with the workspace. The constructor groups the described fields by their parent element
 * into output header, entity, address, variants and further groups, and gives each box the object
 * name by which others find it. Most boxes are only created here. The output file name, the
 * creation stamp and the choice of address form have handlers, which read or write the workspace.
 * valueSet is emitted after the handlers for the file name and the stamp have put their value in
 * the workspace.
 */
#include "headertab.h"

#include "core/prompter.h"
#include "core/workspace.h"

#include <algorithm>
#include "dateedit.h"
#include "jpk/writer.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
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
        // setText() is not held back by a validator, so a restored text may be longer than the
        // limit; this keeps m_held at the length really shown.
        connect(edit, &QLineEdit::textChanged, this, [this](const QString& t) { m_held = t.size(); });
    }
    State validate(QString& input, int&) const override
    {
        // The validator runs before textChanged, so m_held is still the length before the
        // keystroke. With a limit of 4 and a restored text of 6 characters, deleting one is
        // accepted, but typing it back is refused, because 6 is then above both 4 and the held 5.
        return input.size() <= m_max || input.size() <= m_held ? Acceptable : Invalid;
    }

private:
    int m_max;
    qsizetype m_held;
};

QLineEdit* makeEdit(const HeaderFieldSpec& f, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(headerBox(f));
    // A size of 0 means that the description sets no limit.
    if (f.size > 0)
        limitTyping(e, f.size);
    return e;
}

// The header fields of one parent element that have a box, in the description's order.
std::vector<const HeaderFieldSpec*> boxesUnder(const Workspace& ws, const char* parent)
{
    // The pointers lead into the workspace's document description and are good only while its
    // header list stays in place.
    std::vector<const HeaderFieldSpec*> out;
    for (const HeaderFieldSpec& f : ws.document().header)
        if (f.box && qstrcmp(f.parent, parent) == 0)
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
    // The button is the connection's context, so the link ends with the button even if the action
    // lives on.
    QObject::connect(a, &QAction::changed, b, [a, b] { b->setVisible(a->isVisible()); });
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    b->setMinimumHeight(26);
    return b;
}

} // namespace

// QLineEdit's own maximum length would cut a longer text that is already in the box; a validator
// leaves it whole. The edit owns the validator as its child.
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
    // The row being filled, and whether it has held only narrow boxes so far; both carry over from
    // one field to the next.
    QHBoxLayout* line = nullptr;
    bool narrowLine = false;
    // A row of narrow boxes gets a stretch at its end, so they stay together at the left. A row
    // with a wide box needs none, as that box takes the spare width.
    const auto endLine = [&] {
        if (line && narrowLine)
            line->addStretch(1);
    };
    for (const HeaderFieldSpec* f : boxesUnder(ws, "Naglowek")) {
        const QString label = QString::fromUtf8(f->label);
        if (f->kind == ControlKind::Check) {
            auto* check = new QCheckBox(label, nag);
            check->setObjectName(headerBox(*f));
            check->setEnabled(f->role != HeaderRole::Fixed);
            // Check boxes go straight into the outer layout, while the form is added only after
            // the loop. They therefore stand above all form rows, wherever the description lists
            // them.
            nagForm->addWidget(check);
            continue;
        }
        QWidget* box = nullptr;
        const bool narrow = f->kind == ControlKind::Text && f->size > 0 && f->size <= 4;
        if (f->kind == ControlKind::Date) {
            box = new DateEdit(headerBox(*f), prompter, nag);
        } else {
            QLineEdit* edit = makeEdit(*f, nag);
            // The width grows with the code: 50 pixels for two characters, 70 for four.
            if (narrow)
                edit->setMaximumWidth(10 * f->size + 30);
            if (f->role == HeaderRole::Stamp) {
                // A single stamp box is remembered; eventFilter() recognises it by this pointer.
                m_stamp = edit;
                m_stamp->installEventFilter(this);
                m_stamp->setToolTip(QStringLiteral("Dwuklik wstawia bieżący czas"));
            }
            box = edit;
        }
        // A field marked as beside the previous one still opens a row of its own when no row
        // exists yet.
        if (f->besidePrevious && line) {
            auto* besideLabel = new QLabel(label, nag);
            besideLabel->setBuddy(box);
            line->addSpacing(8);
            line->addWidget(besideLabel);
        } else {
            // Must come before line is replaced, because it finishes the row that line still
            // points to.
            endLine();
            line = new QHBoxLayout;
            narrowLine = true;
            form->addRow(label, line);
        }
        line->addWidget(box, narrow ? 0 : 1);
        narrowLine = narrowLine && narrow;
    }
    // The last row has no successor to finish it.
    endLine();
    nagForm->addLayout(form);

    // " Akcja ": the commands and the check after generation.
    auto* akcja = new QGroupBox(QStringLiteral(" Akcja "), this);
    akcja->setObjectName(QStringLiteral("gb_Akcja"));
    auto* grid = new QGridLayout(akcja);
    int rows[2] = {0, 0};
    // The column in each pair counts from 1 and must be 1 or 2, as it indexes rows. Each column
    // fills from the top on its own: buttons for columns 1, 2, 1 land in cells (0,0), (0,1) and
    // (1,0).
    for (const auto& [a, column] : buttons)
        grid->addWidget(actionButton(a, akcja), rows[column - 1]++, column - 1);
    auto* verify = new QCheckBox(QStringLiteral("Zweryfukuj po wygenerowaniu"), akcja);
    verify->setObjectName(QStringLiteral("chb_Weryfikuj"));
    // rows[0] is now the first free row of the left column, so the check box lands right under its
    // buttons.
    grid->addWidget(verify, rows[0], 0);
    grid->setRowStretch(4, 1);

    // The entity: identifier and address.
    auto* ident = new QGroupBox(QStringLiteral(" Identyfikator Podmiotu "), this);
    ident->setObjectName(QStringLiteral("gb_Identyfikator"));
    auto* identForm = new QFormLayout(ident);
    identForm->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    for (const HeaderFieldSpec* f : boxesUnder(ws, "Podmiot1/IdentyfikatorPodmiotu"))
        identForm->addRow(QString::fromUtf8(f->label), makeEdit(*f, ident));
    // The entity's own marks (check boxes), side by side under the identifier.
    if (const auto marks = boxesUnder(ws, "Podmiot1"); !marks.empty()) {
        auto* marksLine = new QHBoxLayout;
        for (const HeaderFieldSpec* f : marks) {
            auto* check = new QCheckBox(QString::fromUtf8(f->label), ident);
            check->setObjectName(headerBox(*f));
            check->setToolTip(f->elementName());
            marksLine->addWidget(check);
        }
        marksLine->addStretch(1);
        identForm->addRow(QString(), marksLine);
    }

    // The address: one set of boxes, or the boxes of a choice whose form the deciding value picks.
    const DocumentSpec& doc = ws.document();
    // Only the first choice of the description is used. Null means a fixed address, and
    // showAddressForm() then does nothing.
    m_addressChoice = doc.choices.empty() ? nullptr : &doc.choices.front();
    auto* adres = new QGroupBox(QStringLiteral(" Adres Podmiotu "), this);
    adres->setObjectName(QStringLiteral("gb_Adres"));
    auto* adresGrid = new QGridLayout(adres);
    // Two boxes a line in the file's order, the longer one of each pair on the left.
    const std::vector<const HeaderFieldSpec*> address =
        boxesUnder(ws, m_addressChoice ? m_addressChoice->parent : "Podmiot1/AdresPodmiotu");
    for (size_t i = 0; i < address.size(); ++i) {
        const size_t pairStart = i - i % 2;
        // Within a pair the larger size goes left. For sizes 40, 10, 5, 30 the first pair stays;
        // in the second, i = 2 takes the field at 3 and i = 3 the field at 2. An odd last field
        // has no partner and keeps its place.
        const bool swap = pairStart + 1 < address.size() && address[pairStart + 1]->size > address[pairStart]->size;
        const HeaderFieldSpec& f = *address[swap ? pairStart + (1 - i % 2) : i];
        // Each box takes two grid columns, label then edit: i = 3 goes to row 1, columns 2 and 3.
        const int r = static_cast<int>(i / 2), c = static_cast<int>(i % 2) * 2;
        auto* label = new QLabel(QString::fromUtf8(f.label), adres);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        QLineEdit* e = makeEdit(f, adres);
        label->setBuddy(e);
        adresGrid->addWidget(label, r, c);
        adresGrid->addWidget(e, r, c + 1);
        // Label and edit are kept together with their field, so that showAddressForm() can hide or
        // show both at once.
        m_addressBoxes.push_back({&f, label, e});
    }
    adresGrid->setColumnStretch(1, 3);
    adresGrid->setColumnStretch(3, 1);
    if (m_addressChoice) {
        m_addressForm = new QLabel(adres);
        m_addressForm->setObjectName(QStringLiteral("lb_FormaAdresu"));
        // The first row after the boxes, rounded up for an odd count: five boxes fill rows 0 to 2
        // and the text goes to row 3.
        const int below = static_cast<int>((address.size() + 1) / 2);
        adresGrid->addWidget(m_addressForm, below, 0, 1, 4);
        const QString decidedBy = QStringLiteral("ed_") + QString::fromLatin1(m_addressChoice->decidedBy);
        // Looked up among the address boxes alone. When the deciding field has no box here the
        // pointer is null, nothing is connected, and showAddressForm() reads the value from the
        // workspace instead.
        m_addressDecider = adres->findChild<QLineEdit*>(decidedBy);
        if (m_addressDecider)
            connect(m_addressDecider, &QLineEdit::textChanged, this, &HeaderTab::showAddressForm);
    }

    auto* leftColumn = new QVBoxLayout;
    leftColumn->addWidget(nag);
    leftColumn->addWidget(akcja);
    leftColumn->addStretch(1);
    auto* rightColumn = new QVBoxLayout;
    rightColumn->addWidget(ident);
    rightColumn->addWidget(adres);
    for (const HeaderFieldSpec& f : doc.header)
        if (f.role == HeaderRole::Variant && f.box)
            rightColumn->addWidget(variantGroup(f));
    rightColumn->addStretch(1);

    // The fields under other parents (RPD): a group each, across the tab below the columns.
    std::vector<QGroupBox*> groups;
    for (const HeaderFieldSpec& f : doc.header) {
        const QString parentName = QString::fromLatin1(f.parent);
        if (!f.box || f.role == HeaderRole::Variant || parentName.isEmpty() || parentName == u"Naglowek"
            || parentName.startsWith(u"Podmiot1"))
            continue;
        // fieldsGroup() takes in all boxes of a parent at once, so a parent met again must not get
        // a second group. The groups stand in the order in which their parents first appear.
        if (std::none_of(groups.begin(), groups.end(),
                         [&](const QGroupBox* g) { return g->objectName() == QStringLiteral("gb_") + parentName; }))
            groups.push_back(fieldsGroup(parentName));
    }

    // Without further groups the two columns are the page's own layout, with no scroll area around
    // them.
    if (groups.empty()) {
        auto* columns = new QHBoxLayout(this);
        columns->addLayout(leftColumn, 1);
        columns->addLayout(rightColumn, 1);
        return;
    }
    // More than a screen's worth of boxes: the page scrolls.
    auto* content = new QWidget;
    auto* contentLayout = new QVBoxLayout(content);
    auto* columns = new QHBoxLayout;
    columns->addLayout(leftColumn, 1);
    columns->addLayout(rightColumn, 1);
    contentLayout->addLayout(columns);
    for (QGroupBox* g : groups) {
        g->setParent(content);
        contentLayout->addWidget(g);
    }
    contentLayout->addStretch(1);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("sb_Naglowek"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The widgets move under the scroll area: the rest of the page finds them as before.
    nag->setParent(content);
    akcja->setParent(content);
    ident->setParent(content);
    adres->setParent(content);
    // content was created without a parent; from here on the scroll area owns it.
    scroll->setWidget(content);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(scroll);
}

QGroupBox* HeaderTab::variantGroup(const HeaderFieldSpec& f)
{
    // A number choosing among named kinds: a drop-down whose items say both.
    auto* group = new QGroupBox(QStringLiteral(" %1 ").arg(QString::fromUtf8(f.label)), this);
    group->setObjectName(QStringLiteral("gb_") + f.elementName());
    auto* line = new QHBoxLayout(group);
    auto* combo = new QComboBox(group);
    combo->setObjectName(headerBox(f));
    // Both ends are included. The shown text is for the user, while the item's data holds the bare
    // number as text. With a minimum of 1 and two names, 1 and 2 show number and name, and 3 shows
    // the number alone.
    for (int v = f.minimum; v <= f.maximum; ++v) {
        const auto i = static_cast<size_t>(v - f.minimum);
        const QString name = i < f.valueNames.size() ? QString::fromUtf8(f.valueNames[i]) : QString();
        combo->addItem(name.isEmpty() ? QString::number(v) : QStringLiteral("%1 – %2").arg(v).arg(name),
                       QString::number(v));
    }
    combo->setToolTip(f.elementName());
    line->addWidget(combo, 1);
    return group;
}

QGroupBox* HeaderTab::fieldsGroup(const QString& parentName)
{
    // Each box under the schema's description of its element (the label where it has none).
    auto* group = new QGroupBox(QStringLiteral(" %1 ").arg(parentName), this);
    group->setObjectName(QStringLiteral("gb_") + parentName);
    auto* grid = new QGridLayout(group);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(2);
    // The temporary Latin-1 text lives until the end of this statement, which is enough because
    // boxesUnder() only compares with it.
    std::vector<const HeaderFieldSpec*> fields = boxesUnder(m_ws, parentName.toLatin1().constData());
    // Rounded up, so the left half gets the extra field: five fields make rows 0 to 2 on the left
    // and 0 to 1 on the right, the fourth starting at row 0, column 3. With no fields this is 0,
    // but the loop that divides by it does not run.
    const int perColumn = static_cast<int>((fields.size() + 1) / 2);
    for (int i = 0; i < static_cast<int>(fields.size()); ++i) {
        const HeaderFieldSpec& f = *fields[static_cast<size_t>(i)];
        const int r = i % perColumn, c = (i / perColumn) * 3;
        // An empty description falls back to the label; the pointer is read without a check, so it
        // must not be null.
        const QString text = *f.documentation ? QString::fromUtf8(f.documentation) : QString::fromUtf8(f.label);
        auto* name = new QLabel(f.elementName(), group);
        QFont bold = name->font();
        bold.setBold(true);
        name->setFont(bold);
        auto* label = new QLabel(text, group);
        label->setWordWrap(true);
        label->setToolTip(QString::fromUtf8(f.label));
        QLineEdit* e = makeEdit(f, group);
        e->setAlignment(Qt::AlignRight);
        e->setFixedWidth(110);
        label->setBuddy(e);
        grid->addWidget(name, r, c, Qt::AlignTop);
        grid->addWidget(label, r, c + 1);
        grid->addWidget(e, r, c + 2, Qt::AlignTop);
    }
    // Columns 1 and 4 hold the wrapped descriptions of the two halves; they share the spare width,
    // while names and boxes keep theirs.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(4, 1);
    return group;
}

void HeaderTab::showAddressForm()
{
    // m_addressForm is created only together with a choice, so this return also guards its use
    // below.
    if (!m_addressChoice)
        return;
    const QString decidedBy = QStringLiteral("ed_") + QString::fromLatin1(m_addressChoice->decidedBy);
    // The box's own text comes first, so the form follows the typing at once.
    const ChoiceFormSpec& form =
        m_addressChoice->formFor(m_addressDecider ? m_addressDecider->text() : m_ws.controlText(decidedBy));
    // The boxes of the form in use; the others hide, their values stay in the workspace.
    for (const AddressBox& b : m_addressBoxes) {
        // Element names are compared by content, so a box whose element occurs in several forms
        // stays visible in each of them.
        const bool used = std::any_of(form.children.begin(), form.children.end(),
                                      [&](const ChoiceFormSpec::Child& c) { return qstrcmp(c.element, b.field->element) == 0; });
        b.label->setVisible(used);
        b.edit->setVisible(used);
    }
    m_addressForm->setText(QStringLiteral("Forma adresu w pliku: %1").arg(QString::fromLatin1(form.element)));
}

bool HeaderTab::eventFilter(QObject* watched, QEvent* event)
{
    // m_stamp is null when the header has no stamp field, and then no event matches.
    if (watched == m_stamp && event->type() == QEvent::MouseButtonDblClick) {
        jpk::stampCreationTime(m_ws);
        // The stamp is written to the workspace first and read back from there, so box and
        // workspace show the same text.
        m_stamp->setText(m_ws.controlText(QStringLiteral("ed_DataWytworzeniaJPK")));
        emit valueSet(m_stamp->objectName());
        // Reporting the double-click as handled keeps the line edit from selecting a word in the
        // new text.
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
    // An empty answer means the user cancelled, and the old name stays.
    if (chosen.isEmpty())
        return;
    m_ws.setControlText(QStringLiteral("fn_JPK"), chosen);
    m_fnJpk->setText(chosen);
    // Setting the text from code does not fire editingFinished, so the step that follows typing is
    // called directly and a chosen name meets the same rule as a typed one.
    fileNameLeft();
}

void HeaderTab::fileNameLeft()
{
    // The order matters: the rule works on the workspace's value, so the box's text must be there
    // before it, and the result is read back after it.
    m_ws.setControlText(QStringLiteral("fn_JPK"), m_fnJpk->text());
    jpk::applyFileNameRule(m_ws, m_prompter);
    const QString fixed = m_ws.controlText(QStringLiteral("fn_JPK"));
    // Written only when the rule changed the name, because setText() moves the cursor and clears
    // the undo history.
    if (fixed != m_fnJpk->text())
        m_fnJpk->setText(fixed);
    // Emitted each time the box is left, whether or not the name changed.
    emit valueSet(QStringLiteral("fn_JPK"));
}

} // namespace tabulo::ui
