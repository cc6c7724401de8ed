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

struct Box
{
    const char* name;
    const char* label;
    int maxLength; // 0: no limit
};

QLineEdit* makeEdit(const Box& b, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(b.name));
    if (b.maxLength > 0)
        limitTyping(e, b.maxLength);
    return e;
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

    auto* cel = new QCheckBox(QStringLiteral("Generowany plik będzie korektą"), nag);
    cel->setObjectName(QStringLiteral("ed_CelZlozenia"));
    cel->setEnabled(false);
    nagForm->addWidget(cel);

    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_stamp = makeEdit({"ed_DataWytworzeniaJPK", "", 0}, nag);
    m_stamp->installEventFilter(this);
    m_stamp->setToolTip(QStringLiteral("Dwuklik wstawia bieżący czas"));
    form->addRow(QStringLiteral("Data Wytworzenia JPK [UTC]"), m_stamp);
    auto* dates = new QHBoxLayout;
    auto* od = new DateEdit(QStringLiteral("ed_DataOd"), prompter, nag);
    auto* doDate = new DateEdit(QStringLiteral("ed_DataDo"), prompter, nag);
    dates->addWidget(od, 1);
    auto* doLabel = new QLabel(QStringLiteral("Data Do"), nag);
    doLabel->setBuddy(doDate);
    dates->addSpacing(8);
    dates->addWidget(doLabel);
    dates->addWidget(doDate, 1);
    form->addRow(QStringLiteral("Data Od"), dates);
    auto* codes = new QHBoxLayout;
    auto* waluta = makeEdit({"ed_DomyslnyKodWaluty", "", 3}, nag);
    waluta->setMaximumWidth(60);
    auto* urzad = makeEdit({"ed_KodUrzedu", "", 4}, nag);
    urzad->setMaximumWidth(70);
    codes->addWidget(waluta);
    codes->addSpacing(8);
    codes->addWidget(new QLabel(QStringLiteral("Kod Urzędu"), nag));
    codes->addWidget(urzad);
    codes->addStretch(1);
    form->addRow(QStringLiteral("Domyślny kod waluty"), codes);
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
    for (const Box& b : {Box{"ed_NIP", "NIP", 0}, Box{"ed_REGON", "REGON", 0}, Box{"ed_PelnaNazwa", "Pełna Nazwa", 70}})
        identForm->addRow(QString::fromUtf8(b.label), makeEdit(b, ident));

    auto* adres = new QGroupBox(QStringLiteral(" Adres Podmiotu "), this);
    adres->setObjectName(QStringLiteral("gb_Adres"));
    auto* adresGrid = new QGridLayout(adres);
    const Box address[] = {{"ed_KodKraju", "Kod Kraju", 2},      {"ed_Wojewodztwo", "Województwo", 36},
                           {"ed_Powiat", "Powiat", 36},          {"ed_Gmina", "Gmian", 36},
                           {"ed_Ulica", "Ulica", 65},            {"ed_NrDomu", "NrDomu", 6},
                           {"ed_NrLokalu", "NrLokalu", 6},       {"ed_Miejscowosc", "Miejscowość", 56},
                           {"ed_KodPocztowy", "Kod poczowy", 8}, {"ed_Poczta", "Poczta", 56}};
    // Two pairs a line, the short ones (country, house and flat numbers, post code) on the right.
    const int order[] = {1, 0, 2, 3, 4, 5, 7, 6, 9, 8};
    for (int i = 0; i < 10; ++i) {
        const Box& b = address[order[i]];
        const int r = i / 2, c = (i % 2) * 2;
        auto* label = new QLabel(QString::fromUtf8(b.label), adres);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        QLineEdit* e = makeEdit(b, adres);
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
