#include "reader.h"

#include "piecereader.h"
#include "qzxml.h"
#include "rowreader.h"

#include "core/error.h"
#include "core/prompter.h"
#include "core/workspace.h"

#include <optional>
#include <span>

namespace tabulo::jpk {

namespace {

// The rows of the three sections, taken from the children of the document element as the file
// streams by: each section's run starts at its first row and ends at the first other element.
class SectionRuns : public PieceHandler
{
public:
    SectionRuns(std::span<SectionReader> sections, bool zeroNull) : m_sections(sections), m_zeroNull(zeroNull) {}

    bool child(pugi::xml_node c, std::uint64_t pieceStart) override
    {
        bool isRow = false;
        for (SectionReader& s : m_sections) {
            if (s.run == SectionReader::Run::NotFound && NazwaZgodna(nazwaWezla(c), s.row)) {
                s.run = SectionReader::Run::Open;
                s.runName = nazwaWezla(c);
                s.runStart = pieceStart;
                s.begin(m_zeroNull);
                s.read(c);
                isRow = true;
            } else if (s.run == SectionReader::Run::Open) {
                // Comments and processing instructions between rows belong to no row.
                if (c.type() == pugi::node_comment || c.type() == pugi::node_pi)
                    continue;
                if (nazwaWezla(c) == s.runName) {
                    s.read(c);
                    isRow = true;
                } else {
                    s.run = SectionReader::Run::Ended;
                }
            }
        }
        return isRow;
    }

    void pieceRead(std::uint64_t end, std::uint64_t size) override
    {
        for (SectionReader& s : m_sections)
            if (s.run == SectionReader::Run::Open)
                s.makeRoom(end, size);
    }

private:
    std::span<SectionReader> m_sections;
    bool m_zeroNull;
};

// The header, unless its form is not JPK_KR (1); the edit boxes given a value are counted.
bool readHeader(Workspace& ws, Prompter& prompter, pugi::xml_node root, int& values)
{
    const auto setText = [&](const char* element, const QString& value) {
        values += !value.isEmpty();
        ws.setText(QStringLiteral("ed_") + QLatin1String(element), value);
    };
    if (const pugi::xml_node nag = ZnajdzWezelKomunikat(root, "Naglowek", false, prompter)) {
        if (const pugi::xml_node kod = ZnajdzWezelKomunikat(nag, "KodFormularza", false, prompter)) {
            if (WartoscAtrybutu(kod, "kodSystemowy") != "JPK_KR (1)") {
                prompter.message(
                    QStringLiteral("Plik XML nie zawiera odpowiedniego atrybutu KodSystemowy=\"%1\"").arg("JPK_KR (1)"));
                return false;
            }
        }
        setText("DataWytworzeniaJPK", PobierzTekst(nag, "DataWytworzeniaJPK", {}, false, &prompter));
        for (const char* d : {"DataOd", "DataDo"}) {
            const DateValue v = PobierzDate(nag, d);
            values += v != 0;
            ws.setDate(QStringLiteral("ed_") + QLatin1String(d),
                       v == 0 ? std::nullopt : std::optional<QDate>(qdateFromDateValue(v)));
        }
        for (const char* t : {"DomyslnyKodWaluty", "KodUrzedu"})
            setText(t, PobierzTekst(nag, t, {}, false, &prompter));
    }
    if (const pugi::xml_node podmiot = ZnajdzWezelKomunikat(root, "Podmiot1", false, prompter)) {
        if (const pugi::xml_node ident = ZnajdzWezelKomunikat(podmiot, "IdentyfikatorPodmiotu", false, prompter)) {
            setText("NIP", PobierzTekst(ident, "NIP", {}, false, &prompter));
            setText("REGON", PobierzTekst(ident, "REGON"));
            setText("PelnaNazwa", PobierzTekst(ident, "PelnaNazwa", {}, false, &prompter));
        }
        if (const pugi::xml_node adres = ZnajdzWezelKomunikat(podmiot, "AdresPodmiotu", false, prompter)) {
            for (const char* t : {"KodKraju", "Wojewodztwo", "Powiat", "Gmina", "Ulica", "NrDomu", "NrLokalu",
                                  "Miejscowosc", "KodPocztowy", "Poczta"})
                setText(t, PobierzTekst(adres, t));
        }
    }
    return true;
}

// The sections' rows into the workspace's tables, in their order; a value that cannot be read
// stops the load there, keeping the rows before it. Rows not among the document element's
// children are sought in the whole document. Returns false when stopped.
bool takeSections(Workspace& ws, Prompter& prompter, pugi::xml_node root, std::span<SectionReader> sections,
                  bool zeroNull, size_t& cut, size_t& replaced)
{
    const auto nextRow = [](pugi::xml_node r) {
        pugi::xml_node k = r.next_sibling();
        while (k && (k.type() == pugi::node_comment || k.type() == pugi::node_pi))
            k = k.next_sibling();
        return k;
    };
    for (SectionReader& s : sections) {
        s.count = 0;
        if (!ws.checked(QString::fromLatin1(s.append)))
            s.target.clear();
        if (s.run == SectionReader::Run::NotFound) {
            // No child of the document element is a row: the first one deeper down starts the run.
            if (const pugi::xml_node first = ZnajdzWezel(root, s.row, false)) {
                s.begin(zeroNull);
                for (pugi::xml_node row = first; row && nazwaWezla(row) == nazwaWezla(first) && s.error.isEmpty();
                     row = nextRow(row))
                    s.read(row);
            }
        }
        if (!s.staged)
            continue;
        try {
            s.target.appendRows(*s.staged);
        } catch (const std::bad_alloc&) {
            prompter.error(kOutOfMemory);
            return false;
        }
        s.count = s.rows;
        for (const auto& c : s.reader->cuts())
            prompter.message(s.reader->cutMessage(c));
        if (!s.error.isEmpty()) {
            prompter.error(s.error);
            return false;
        }
        cut += s.reader->cuts().size();
        replaced += s.reader->replaced();
    }
    return true;
}

} // namespace

LoadStatus loadJpk(Workspace& ws, Prompter& prompter, const QString& fileName, LoadCounts* counts, Progress* progress)
{
    LoadCounts local;
    LoadCounts& n = counts ? *counts : local;
    n = {};
    const bool zeroNull = ws.checked(QStringLiteral("chb_FloatZeroExNull"));
    SectionReader sections[] = {SectionReader("ZOiS", ws.zois(), "chb_ZOiS_append", true, n.zois),
                                SectionReader("Dziennik", ws.dziennik(), "chb_DZ_append", false, n.dziennik),
                                SectionReader("KontoZapis", ws.kontoZapis(), "chb_KZ_append", false, n.zapisy)};

    // The rows go into tables of their own while the file streams by: nothing of the workspace
    // changes until the whole file has been read and parsed.
    SectionRuns runs(sections, zeroNull);
    PieceReader pieces(fileName, runs, progress);
    const QString failure = pieces.read();
    struct FinishProgress
    {
        Progress* p;
        ~FinishProgress()
        {
            if (p)
                p->finish();
        }
    } finishProgress{progress};
    if (!failure.isEmpty()) {
        prompter.message(QStringLiteral("Błąd wczytania pliku XML\r") + failure);
        return LoadStatus::OpenFailed;
    }

    // The document element must be JPK, with any prefix.
    const pugi::xml_node root = pieces.document().document_element();
    if (!NazwaZgodna(nazwaWezla(root), "JPK")) {
        prompter.message(QStringLiteral("Plik XML nie zawiera bloku <JPK>"));
        return LoadStatus::NotJpk;
    }
    if (!readHeader(ws, prompter, root, n.naglowek))
        return LoadStatus::WrongSystem;
    size_t cut = 0, replaced = 0;
    if (!takeSections(ws, prompter, root, sections, zeroNull, cut, replaced))
        return LoadStatus::Stopped;

    // What the tables could not hold as it was is said once, at the end.
    QString changed;
    if (cut)
        changed += QStringLiteral("\r\nTeksty skrócone do rozmiaru pola: %1").arg(cut);
    if (replaced)
        changed += QStringLiteral("\r\nZnaki spoza Windows-1250 zastąpione przez \"?\": %1").arg(replaced);
    prompter.message(QStringLiteral("Wczytano pozycji ZOiS:%1, Dziennik:%2, Zapisy:%3")
                         .arg(n.zois)
                         .arg(n.dziennik)
                         .arg(n.zapisy) +
                     changed);
    return LoadStatus::Loaded;
}

} // namespace tabulo::jpk
