#include "workspace.h"

#include <stdexcept>
#include <utility>

namespace tabulo {

namespace {

// Radio buttons that exclude each other: the header's, then each section's two pairs.
QList<QStringList> radioGroups(const DocumentSpec& doc)
{
    QList<QStringList> groups{{"rb_nag_WspolnyPlik", "rb_nag_OsobnyPlik", "rb_sp_BrakPliku"},
                              {"rb_nag_wiersz", "rb_nag_kolumny"}};
    for (const SectionSpec& s : doc.sections) {
        groups.append({s.control("rb_", "_WspolnyPlik"), s.control("rb_", "_OsobnyPlik")});
        groups.append({s.control("rb_", "_wiersze"), s.control("rb_", "_kolumny")});
    }
    return groups;
}

const QHash<QString, int>& comboCounts()
{
    static const QHash<QString, int> counts{{"cb_separator", 4}, {"cb_koma", 2}, {"cb_data", 4}, {"cb_PL", 3}};
    return counts;
}

} // namespace

const QStringList& Workspace::tabNames(const DocumentSpec& doc)
{
    // The header, the ledger tabs, the account markers, the header's import page, the sections'
    // import pages with the template's before the last of them, the import file's page, the field
    // descriptions.
    const auto namesOf = [](const DocumentSpec& d) {
        QStringList l{QStringLiteral("ts_Naglowek")};
        for (const SectionSpec& s : d.sections)
            l.append(QString::fromLatin1(s.tab));
        if (*d.markerTableKey)
            l.append(QStringLiteral("ts_Znaczniki")); // the account markers, after the books
        l.append(QStringLiteral("ts_Konfigurator"));
        for (const SectionSpec& s : d.sections) {
            if (&s == &d.sections.back())
                l.append(QStringLiteral("ts_XML"));
            l.append(QString::fromLatin1(s.importPage));
        }
        l << QStringLiteral("ts_Config") << QStringLiteral("ts_Help");
        return l;
    };
    if (&doc == &jpkKrPd()) {
        static const QStringList pd = namesOf(jpkKrPd());
        return pd;
    }
    static const QStringList names = namesOf(jpkKr1());
    return names;
}

Workspace::Workspace(const DocumentSpec& document)
    : m_document(&document),
      m_grids{StringGrid(1, 3, 1), StringGrid(1, 6, 3), StringGrid(1, 6, 3), StringGrid(1, 6, 3), StringGrid(41, 2, 1),
              StringGrid(1, 6, 3)}
{
    int headerRows = 0;
    for (const HeaderFieldSpec& h : document.header) {
        headerRows += h.mappingRow > 0;
        if (!*h.box)
            continue;
        switch (h.kind) {
        case ControlKind::Check:
            m_checks.insert(h.boxName(), false);
            break;
        case ControlKind::Date:
            m_dates.insert(h.boxName(), std::nullopt);
            break;
        default:
            m_texts.insert(h.boxName(), QString::fromUtf8(h.initial));
            break;
        }
    }
    mappingTable(MappingTable::NAG).setRowCount(headerRows + 1);
    m_ledgers.reserve(document.sections.size());
    for (const SectionSpec& s : document.sections) {
        m_ledgers.emplace_back(QString::fromLatin1(s.ledger), s.fieldDefs(),
                               document.textUtf8 ? CellText::Utf8 : CellText::Windows1250);
        mappingTable(s.mapping).setRowCount(static_cast<int>(s.fields.size()) + 1);
    }

    // Output file and options.
    m_texts.insert("fn_JPK", QString());
    m_checks.insert("chb_Weryfikuj", false);

    // Import file format.
    for (auto it = comboCounts().cbegin(); it != comboCounts().cend(); ++it)
        m_indices.insert(it.key(), 0);
    m_texts.insert("edx_TRUE", "TAK;TRUE;true;T;1;");
    m_texts.insert("edx_FALSE", "NIE;FALSE;false;F;0;");
    m_checks.insert("chb_FloatZeroExNull", false);

    // Blocks of the import file.
    m_checks.insert("chb_wyroznik", false);
    m_texts.insert("edx_Wyroznik", "*JPK_KR(1)*");
    for (const auto& group : radioGroups(document))
        for (const auto& rb : group)
            m_checks.insert(rb, false);
    m_checks.insert("rb_nag_WspolnyPlik", true);
    m_checks.insert("rb_nag_kolumny", true);
    m_checks.insert("chb_nag_OdDrugiegoWiersza", false);
    m_texts.insert("edx_Nag_Start", "[Naglowek_Start]");
    m_texts.insert("edx_Nag_Koniec", "[Naglowek_Koniec]");
    for (const SectionSpec& s : document.sections) {
        m_checks.insert(s.control("rb_", "_WspolnyPlik"), true);
        m_checks.insert(s.control("rb_", "_wiersze"), true);
        m_checks.insert(s.control("chb_", "_OdDrugiegoWiersza"), false);
        m_checks.insert(s.control("chb_", "_append"), false);
        m_texts.insert(s.control("edx_", "_start"), QString::fromLatin1(s.startMarker));
        m_texts.insert(s.control("edx_", "_koniec"), QString::fromLatin1(s.endMarker));
    }

    // Client application.
    m_checks.insert("chb_Imp_Application", false);
    m_texts.insert("fn_Imp_Aplikacja", QString());
    m_texts.insert("fn_Imp_PlikWymiany", QString());
    m_texts.insert("e_Params", "-JPK_KR -od:%0:s -do:%1:s -plik:%2:s");

    m_checks.insert("chb_zaslon", false);
}

std::optional<ControlKind> Workspace::controlKind(const QString& name) const
{
    if (m_dates.contains(name))
        return ControlKind::Date;
    if (m_texts.contains(name))
        return ControlKind::Text;
    if (m_indices.contains(name))
        return ControlKind::Combo;
    if (m_checks.contains(name))
        return name.startsWith(QLatin1String("rb_")) ? ControlKind::Radio : ControlKind::Check;
    return std::nullopt;
}

void Workspace::setChecked(const QString& name, bool value)
{
    if (value && name.startsWith(QLatin1String("rb_"))) {
        for (const auto& group : radioGroups(*m_document))
            if (group.contains(name))
                for (const auto& other : group)
                    m_checks.insert(other, false);
    }
    m_checks.insert(name, value);
}

void Workspace::setItemIndex(const QString& name, int index)
{
    const int count = itemCount(name);
    m_indices.insert(name, index >= 0 && index < count ? index : -1);
}

LedgerTable& Workspace::ledger(MappingTable t)
{
    return const_cast<LedgerTable&>(std::as_const(*this).ledger(t));
}

const LedgerTable& Workspace::ledger(MappingTable t) const
{
    for (size_t i = 0; i < m_ledgers.size(); ++i)
        if (m_document->sections[i].mapping == t)
            return m_ledgers[i];
    throw std::out_of_range("no ledger table for this mapping table");
}

int Workspace::itemCount(const QString& name) const { return comboCounts().value(name, 0); }

QString Workspace::statusText() const
{
    return cnf.isEmpty() ? QString() : QStringLiteral("Zadana konfiguracja [%1] | ").arg(cnf);
}

QString describeValueProblem(const LedgerTable& table, const ValueProblem& p)
{
    const QString field = p.col >= 0 && p.col < table.fieldCount() ? table.field(p.col).name : QString();
    QString where = QStringLiteral("pole %1, wiersz %2").arg(field).arg(p.row + 1);
    if (!p.file.isEmpty() && p.line > 0)
        where += QStringLiteral(" (plik %1, wiersz %2)").arg(p.file).arg(p.line);
    else if (p.line > 0)
        where += QStringLiteral(" (wiersz pliku %1)").arg(p.line);
    constexpr qsizetype kMax = 200; // a message cannot show a megabyte
    const QString text = p.text.size() <= kMax ? p.text : p.text.left(kMax) + u'\u2026';
    if (p.kind == ValueProblem::Kind::Rounded) {
        const bool stored = p.row >= 0 && p.row < table.rowCount() && !table.isNull(p.row, p.col);
        return QStringLiteral("%1: kwota \"%2\" ma więcej niż 2 miejsca po przecinku - zaokrąglono do %3")
            .arg(where, text, stored ? QString::fromLatin1(amountText(table.amount(p.row, p.col))) : QStringLiteral("0.00"));
    }
    if (p.kind == ValueProblem::Kind::Outside)
        return QStringLiteral("wiersz %1: stoi w pliku poza wierszem <%2>, do którego należy - wczytany bez pola %3")
            .arg(p.row + 1)
            .arg(text, field);
    return QStringLiteral("%1: \"%2\" nie jest poprawną wartością pola - pole pozostało puste").arg(where, text);
}

ValueProblemList valueProblems(const Workspace& ws, qsizetype max)
{
    ValueProblemList out;
    const auto& sections = ws.document().sections;
    for (size_t i = 0; i < sections.size() && i < ws.ledgers().size(); ++i) {
        const LedgerTable& t = ws.ledgers()[i];
        out.total += t.valueProblemCount();
        for (const ValueProblem& p : t.valueProblems()) {
            if (out.lines.size() >= max)
                break;
            out.lines << QString::fromUtf8(sections[i].messageName) + QStringLiteral(", ") + describeValueProblem(t, p);
        }
    }
    return out;
}

} // namespace tabulo
