/*
 * Moves a workspace's state to and from an ini file, and settles the name of that file and whether
 * this run may write it. persistedValues() is the shared list: restoring, saving and copying all
 * walk it, and an entry's form picks the workspace accessor and the text conversion. The document
 * type has to be known first, since it selects that list, the grids and the valid pages.
 * SettingsFile holds the ini with the reasons against writing, which load(), claim() and release()
 * set. saveSettings() fills the ini in memory, and save() then puts it on disk if writable()
 * agrees.
 */
#include "settings.h"

#include "platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSet>

namespace tabulo {

CommandLine CommandLine::parse(const QStringList& args)
{
    CommandLine cl;
    auto isSwitch = [](const QString& a) { return a.startsWith(u'-') || a.startsWith(u'/'); };
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        if (!isSwitch(a))
            continue;
        const QString name = a.mid(1);
        // The first such switch wins, and the match is by prefix: "-cnfABC", "-cnf:ABC" and "-cnf
        // ABC" all give "ABC". "-cnf:" gives an empty value and leaves the next argument alone. A
        // value taken from the next argument needs no index step, as the loop skips whatever is
        // not a switch.
        if (!cl.hasCnf && name.startsWith(QLatin1String("cnf"), Qt::CaseInsensitive)) {
            cl.hasCnf = true;
            QString value = name.mid(3);
            if (value.startsWith(u':'))
                value.remove(0, 1);
            else if (value.isEmpty() && i + 1 < args.size() && !isSwitch(args.at(i + 1)))
                value = args.at(i + 1);
            cl.cnf = value;
        }
        if (name.compare(QLatin1String("k"), Qt::CaseInsensitive) == 0)
            cl.k = true;
        if (name.compare(QLatin1String("xml"), Qt::CaseInsensitive) == 0)
            cl.xml = true;
        if (a == u"--help" || a == u"-h" || a == u"/?")
            cl.help = true;
        if (a == u"--version")
            cl.version = true;
    }
    return cl;
}

QString CommandLine::settingsFileName() const
{
    if (!hasCnf)
        return QStringLiteral("JPK_KR1_Ustawienia.ini");
    // The cut comes after the name is composed, so "Firma" gives "JPK_KR1_ConfigFirma.ini" but
    // "dir/Firma" becomes "Firma.ini", without the prefix. With no delimiter cut is -1, and mid(0)
    // keeps the whole name.
    QString name = QStringLiteral("JPK_KR1_Config%1.ini").arg(cnf);
    // Only the file-name part counts: the file always lies in the settings folder.
    const qsizetype cut = std::max({name.lastIndexOf(u'\\'), name.lastIndexOf(u':'), name.lastIndexOf(u'/')});
    return name.mid(cut + 1);
}

namespace {

// A section's block settings in the order the settings file lists them.
QList<PersistedValue> sectionValues(const SectionSpec& sec)
{
    QList<PersistedValue> l;
    for (const BlockSetting b : {BlockSetting::Columns, BlockSetting::OwnFile, BlockSetting::Rows,
                                 BlockSetting::CommonFile})
        l.append(PersistedValue{blockControl(sec.mapping, b), QStringLiteral("Checked"), ValueForm::Boolean});
    l.append(PersistedValue{blockControl(sec.mapping, BlockSetting::End), QStringLiteral("Text"), ValueForm::Text});
    l.append(PersistedValue{blockControl(sec.mapping, BlockSetting::Start), QStringLiteral("Text"), ValueForm::Text});
    l.append(PersistedValue{blockControl(sec.mapping, BlockSetting::Append), QStringLiteral("Checked"),
                            ValueForm::Boolean});
    l.append(PersistedValue{blockControl(sec.mapping, BlockSetting::FromSecondLine), QStringLiteral("Checked"),
                            ValueForm::Boolean});
    return l;
}

// The values of a settings file of a document after JPK_KR(1): the stored header boxes in the
// description's order, the import file's format and blocks as in JPK_KR(1), then each section's
// block controls.
QList<PersistedValue> laterDocumentValues(const DocumentSpec& doc)
{
    QList<PersistedValue> l;
    auto add = [&](const QString& c, const char* p, ValueForm f) {
        l.append(PersistedValue{c, QString::fromLatin1(p), f});
    };
    const auto T = ValueForm::Text;
    const auto B = ValueForm::Boolean;
    const auto I = ValueForm::Integer;
    add(QStringLiteral("PageControl"), "ActivePage", ValueForm::TabName);
    for (const HeaderFieldSpec& h : doc.header) {
        // A field without a box has an empty control name, and its key would shrink to "_Text" or
        // "_Checked".
        if (!h.stored || !h.box)
            continue;
        if (h.kind == ControlKind::Check)
            add(headerBox(h), "Checked", B);
        else
            add(headerBox(h), "Text", T);
    }
    // The property is part of the key, so "ed_KodUrzedu_TextHint" does not clash with a text value
    // stored for the same box.
    add(QStringLiteral("ed_KodUrzedu"), "TextHint", T);
    for (const char* c : {"cb_data", "cb_koma", "cb_PL", "cb_separator"})
        add(QString::fromLatin1(c), "ItemIndex", I);
    for (const char* c : {"edx_Nag_Koniec", "edx_Nag_Start", "edx_Wyroznik", "fn_JPK"})
        add(QString::fromLatin1(c), "Text", T);
    for (const char* c : {"rb_nag_kolumny", "rb_nag_OsobnyPlik", "rb_nag_wiersz", "rb_nag_WspolnyPlik",
                          "rb_sp_BrakPliku", "chb_nag_OdDrugiegoWiersza", "chb_wyroznik", "chb_zaslon",
                          "chb_Imp_Application"})
        add(QString::fromLatin1(c), "Checked", B);
    add(QStringLiteral("fn_Imp_Aplikacja"), "FileName", T);
    add(QStringLiteral("fn_Imp_PlikWymiany"), "FileName", T);
    add(QStringLiteral("chb_Weryfikuj"), "Checked", B);
    for (const SectionSpec& sec : doc.sections)
        l.append(sectionValues(sec));
    return l;
}

} // namespace

// The lists are built on first use and kept, so the returned reference stays valid. Their names
// are the file format: after a renamed component or property, restoreSettings() no longer finds
// the value that an existing file holds under the old key.
const QList<PersistedValue>& persistedValues(const DocumentSpec& doc)
{
    if (&doc == &jpkKrPd()) {
        static const QList<PersistedValue> pd = laterDocumentValues(jpkKrPd());
        return pd;
    }
    static const QList<PersistedValue> list = [] {
        QList<PersistedValue> l;
        auto add = [&](const char* c, const char* p, ValueForm f) {
            l.append(PersistedValue{QString::fromLatin1(c), QString::fromLatin1(p), f});
        };
        const auto T = ValueForm::Text;
        const auto B = ValueForm::Boolean;
        const auto I = ValueForm::Integer;
        add("PageControl", "ActivePage", ValueForm::TabName);
        // The header's stored boxes, then the entity's, each in the order of their names; the
        // office code's hint among the latter by its box's name.
        QStringList header, entity;
        for (const HeaderFieldSpec& h : jpkKr1().header)
            if (h.stored)
                (QLatin1StringView(h.parent) == u"Naglowek" ? header : entity).append(headerBox(h));
        // The blank stands for the join between component and property, so that the hint can be
        // sorted among plain box names. It lands after "ed_KodUrzedu" itself and before longer
        // names that begin with it.
        entity.append(QStringLiteral("ed_KodUrzedu TextHint"));
        header.sort();
        entity.sort();
        for (const QString& box : header)
            l.append(PersistedValue{box, QStringLiteral("Text"), T});
        add("cb_data", "ItemIndex", I);
        add("cb_koma", "ItemIndex", I);
        add("cb_PL", "ItemIndex", I);
        add("cb_separator", "ItemIndex", I);
        for (const QString& box : entity) {
            // For "ed_KodUrzedu TextHint" blank is 12, giving the component "ed_KodUrzedu" and the
            // property "TextHint". For a plain name blank is -1, and left(-1) returns the whole
            // string.
            const qsizetype blank = box.indexOf(u' ');
            l.append(PersistedValue{box.left(blank), blank < 0 ? QStringLiteral("Text") : box.mid(blank + 1), T});
        }
        for (const char* c : {"edx_Nag_Koniec", "edx_Nag_Start", "edx_ZOiS_koniec", "edx_ZOiS_start", "edx_Wyroznik",
                              "edx_DZ_koniec", "edx_DZ_start", "fn_JPK"})
            add(c, "Text", T);
        for (const char* c : {"rb_nag_kolumny", "rb_nag_OsobnyPlik", "rb_nag_wiersz", "rb_nag_WspolnyPlik",
                              "rb_sp_BrakPliku", "rb_ZOiS_kolumny", "rb_ZOiS_OsobnyPlik", "rb_ZOiS_wiersze",
                              "rb_ZOiS_WspolnyPlik", "rb_DZ_kolumny", "rb_DZ_OsobnyPlik", "rb_DZ_wiersze",
                              "rb_DZ_WspolnyPlik", "chb_nag_OdDrugiegoWiersza", "chb_ZOiS_OdDrugiegoWiersza",
                              "chb_wyroznik", "chb_DZ_OdDrugiegoWiersza", "chb_zaslon", "chb_DZ_append",
                              "chb_ZOiS_append", "chb_Imp_Application"})
            add(c, "Checked", B);
        add("fn_Imp_Aplikacja", "FileName", T);
        add("fn_Imp_PlikWymiany", "FileName", T);
        add("chb_Weryfikuj", "Checked", B);
        // The first two sections' controls stand above in the file's long-standing order; any
        // later section's follow here.
        for (const SectionSpec& sec : jpkKr1().sections)
            if (sec.mapping != MappingTable::ZOiS && sec.mapping != MappingTable::DZ)
                l.append(sectionValues(sec));
        return l;
    }();
    return list;
}

const QStringList& storedGrids(const DocumentSpec& doc)
{
    const auto gridsOf = [](const DocumentSpec& d) {
        QStringList l;
        for (const SectionSpec& s : d.sections)
            l.append(gridName(s.mapping));
        return l;
    };
    if (&doc == &jpkKrPd()) {
        static const QStringList pd = gridsOf(jpkKrPd());
        return pd;
    }
    static const QStringList grids = gridsOf(jpkKr1());
    return grids;
}

QString structureName(const DocumentSpec& doc)
{
    if (&doc == &jpkKr1())
        return {};
    // This text is both what saveSettings() stores and what settingsDocument() compares with, so
    // changing it would make existing files read as JPK_KR(1).
    const HeaderFieldSpec* form = doc.headerByElement(u"KodFormularza");
    return form ? QString::fromUtf8(form->templateText) : QString::fromLatin1(doc.rootElement);
}

const DocumentSpec& settingsDocument(const IniFile& ini)
{
    const QString name = ini.value(kMainSection, kStructureKey).value_or(QString()).trimmed();
    if (!name.isEmpty() && name.compare(structureName(jpkKrPd()), Qt::CaseInsensitive) == 0)
        return jpkKrPd();
    return jpkKr1();
}

const DocumentSpec& settingsFileDocument(const QString& path)
{
    SettingsFile file;
    file.load(path);
    return settingsDocument(file.ini);
}

// Numbers such as "1" are not accepted: they give no value, and restoreSettings() then leaves the
// control as it is.
std::optional<bool> parseIniBool(const QString& text)
{
    const QString t = text.trimmed().toUpper();
    if (t == u"TRUE" || t == u"YES" || t == u"Y")
        return true;
    if (t == u"FALSE" || t == u"NO" || t == u"N")
        return false;
    return std::nullopt;
}

namespace {

QString gridSection(const QString& grid)
{
    return kMainSection + QStringLiteral("\\TForm_ImportJPK_KR1") + grid;
}

QString desktopSuffix(QSize desktop)
{
    return QStringLiteral("(%1x%2)").arg(desktop.width()).arg(desktop.height());
}

// The suffixed key for the present desktop wins over the plain one.
std::optional<QString> placementValue(const IniFile& ini, const QString& key, QSize desktop)
{
    if (desktop.isValid())
        if (auto v = ini.value(kMainSection, key + desktopSuffix(desktop)))
            return v;
    return ini.value(kMainSection, key);
}

std::optional<int> toInt(const QString& s)
{
    bool ok = false;
    const int v = s.trimmed().toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

} // namespace

// The workspace must already be on the document the file holds (see settingsDocument()), because
// its document picks the keys, pages and grids looked up. Whatever the ini lacks keeps its present
// value in the workspace, so defaults have to be set before this call.
void restoreSettings(Workspace& ws, const IniFile& ini, QSize desktop)
{
    for (const auto& pv : persistedValues(ws.document())) {
        const auto stored = ini.value(kMainSection, pv.key());
        if (!stored)
            continue;
        switch (pv.form) {
        case ValueForm::Text:
            // The hint has a field of its own; storing it as control text would overwrite the
            // value of the box itself.
            if (pv.property == u"TextHint")
                ws.kodUrzeduHint = *stored;
            else
                ws.setControlText(pv.component, *stored);
            break;
        case ValueForm::Boolean:
            if (const auto b = parseIniBool(*stored))
                ws.setControlChecked(pv.component, *b);
            break;
        case ValueForm::Integer:
            if (const auto i = toInt(*stored))
                ws.setControlIndex(pv.component, *i);
            break;
        case ValueForm::TabName:
            // A page name from another document or a damaged file is dropped, and activePage stays
            // as it was.
            if (pageNames(ws.document()).contains(*stored))
                ws.activePage = *stored;
            break;
        }
    }

    if (const auto v = ini.value(kMainSection, QStringLiteral("Flags")))
        if (const auto i = toInt(*v))
            ws.placement.flags = i;
    if (const auto v = ini.value(kMainSection, QStringLiteral("PixelsPerInch")))
        if (const auto i = toInt(*v))
            ws.placement.pixelsPerInch = i;
    if (const auto v = placementValue(ini, QStringLiteral("MinMaxPos"), desktop))
        ws.placement.minMaxPos = *v;
    if (const auto v = placementValue(ini, QStringLiteral("NormPos"), desktop))
        ws.placement.normPos = *v;

    for (const auto& grid : storedGrids(ws.document())) {
        const QString section = gridSection(grid);
        const QStringList keys = ini.keys(section);
        // A grid with no stored columns keeps its present layout, while a section whose entries
        // are all malformed leaves an empty one.
        if (keys.isEmpty())
            continue;
        QList<GridColumnLayout> layout;
        for (const auto& key : keys) {
            // In the section of dbg_DZ, a key "dbg_DZ.X" with the value "3,120" gives field X,
            // position 3 and width 120. An entry with another prefix, with more or fewer than two
            // parts, or with a part that is no number is skipped alone.
            const QString prefix = grid + u'.';
            if (!key.startsWith(prefix, Qt::CaseInsensitive))
                continue;
            const QStringList parts = ini.value(section, key)->split(u',');
            if (parts.size() != 2)
                continue;
            const auto pos = toInt(parts[0]);
            const auto width = toInt(parts[1]);
            if (pos && width)
                layout.append(GridColumnLayout{key.mid(prefix.size()), *pos, *width});
        }
        ws.gridLayouts.insert(grid, layout);
    }
}

void saveSettings(const Workspace& ws, IniFile& ini, QSize desktop)
{
    // For JPK_KR(1) the name is empty, so neither the key nor the encoding is touched, and
    // settingsDocument() reads the missing key as that type.
    if (const QString structure = structureName(ws.document()); !structure.isEmpty()) {
        ini.setValue(kMainSection, kStructureKey, structure);
        ini.setEncoding(TextEncoding::Utf8, true);
    }
    if (ws.placement.flags)
        ini.setValue(kMainSection, QStringLiteral("Flags"), QString::number(*ws.placement.flags));
    if (ws.placement.pixelsPerInch)
        ini.setValue(kMainSection, QStringLiteral("PixelsPerInch"), QString::number(*ws.placement.pixelsPerInch));
    for (const auto& [key, value] : {std::pair{QStringLiteral("MinMaxPos"), ws.placement.minMaxPos},
                                     std::pair{QStringLiteral("NormPos"), ws.placement.normPos}}) {
        if (value.isEmpty())
            continue;
        // The value goes under the plain key and the desktop's own, for instance "NormPos" and
        // "NormPos(1920x1080)". A return to that desktop finds its own placement, and a desktop
        // not seen before starts from the one saved last.
        ini.setValue(kMainSection, key, value);
        if (desktop.isValid())
            ini.setValue(kMainSection, key + desktopSuffix(desktop), value);
    }

    for (const auto& pv : persistedValues(ws.document())) {
        QString value;
        switch (pv.form) {
        case ValueForm::Text:
            value = pv.property == u"TextHint" ? ws.kodUrzeduHint : ws.controlText(pv.component);
            break;
        case ValueForm::Boolean:
            value = ws.controlChecked(pv.component) ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
            break;
        case ValueForm::Integer:
            value = QString::number(ws.controlIndex(pv.component));
            break;
        case ValueForm::TabName:
            value = ws.activePage;
            break;
        }
        // Written even when empty, so that a cleared box is stored as cleared: restoreSettings()
        // skips an absent key and would keep the default.
        ini.setValue(kMainSection, pv.key(), value);
    }

    for (auto it = ws.gridLayouts.cbegin(); it != ws.gridLayouts.cend(); ++it) {
        const QString section = gridSection(it.key());
        for (const auto& col : it.value())
            ini.setValue(section, it.key() + u'.' + col.field,
                         QStringLiteral("%1,%2").arg(col.position).arg(col.width));
    }
}

void copySharedSettings(const Workspace& from, Workspace& to)
{
    // Keys are compared rather than components, so a control counts as shared only when its
    // property matches too. The target's list gives the order and the forms; the source merely has
    // to contain the key.
    QSet<QString> fromKeys;
    for (const PersistedValue& pv : persistedValues(from.document()))
        fromKeys.insert(pv.key());
    for (const PersistedValue& pv : persistedValues(to.document())) {
        if (!fromKeys.contains(pv.key()) || pv.component == controlName(Setting::OutputFile))
            continue;
        switch (pv.form) {
        case ValueForm::Text:
            to.setControlText(pv.component, from.controlText(pv.component));
            break;
        case ValueForm::Boolean:
            to.setControlChecked(pv.component, from.controlChecked(pv.component));
            break;
        case ValueForm::Integer:
            to.setControlIndex(pv.component, from.controlIndex(pv.component));
            break;
        case ValueForm::TabName:
            // The page shown is not copied: the target keeps its own activePage, whose valid names
            // depend on its document.
            break;
        }
    }
}

QString namedText(const IniFile& ini, const QString& name) { return ini.value(kMainSection, name).value_or(QString()); }

void setNamedText(IniFile& ini, const QString& name, const QString& text) { ini.setValue(kMainSection, name, text); }

// Constructor and destructor are defined here, where QLockFile is a complete type. The header only
// declares it, and unique_ptr needs the full type to delete the lock.
SettingsFile::SettingsFile() = default;
SettingsFile::~SettingsFile() = default;

bool SettingsFile::load(const QString& path)
{
    // The path is kept even when reading fails, so path() can still name the file. Clearing the
    // old fault lets a second load() start afresh.
    m_path = path;
    m_fault.clear();
    // Opening a FIFO waits for a writer, and a device never ends: such a name is neither read
    // nor replaced by a regular file at close.
    if (const QString kind = platform::specialFileKind(path); !kind.isEmpty()) {
        // The fault text also bars writing, as writable() demands an empty one.
        m_fault = QStringLiteral("to nie jest zwykły plik (%1)").arg(kind);
        ini = IniFile();
        return false;
    }
    const QFileInfo fi(path);
    // The read-only attribute of Windows is the missing write bit here (root passes access checks).
    m_readOnly = fi.exists() && !(fi.permissions() & QFileDevice::WriteOwner);
    return ini.load(path);
}

SettingsFile::Claim SettingsFile::claim(const QString& path)
{
    // Replacing m_lock destroys a lock held from an earlier call, which unlocks it before the new
    // one is tried. For "a.ini" the lock file is "a.ini.lock".
    m_lock = std::make_unique<QLockFile>(path + QStringLiteral(".lock"));
    // Only a dead program's lock is taken over, never a running one's, however long it runs.
    m_lock->setStaleLockTime(0);
    m_inUse = m_noLock = false;
    if (m_lock->tryLock(0))
        return Claim::Taken;
    // The error has to be read before reset() destroys the lock. LockFailedError means that
    // somebody holds it; with other errors no lock could be made. The flag set below bars save()
    // in both cases.
    const bool held = m_lock->error() == QLockFile::LockFailedError;
    m_lock.reset();
    (held ? m_inUse : m_noLock) = true;
    return held ? Claim::InUse : Claim::NoLock;
}

// Destroying the lock lets the next program claim the file at once, so a save() still to be done
// must come before this call. claim() does not clear m_released, so the bar lasts for the object's
// life.
void SettingsFile::release()
{
    m_lock.reset();
    m_released = true;
}

// Any single bar is enough. m_inUse and m_noLock are false until claim() has run, so the answer
// takes other programs into account only after it.
bool SettingsFile::writable() const
{
    return !m_readOnly && !m_noLock && !m_inUse && !m_released && m_fault.isEmpty() && !m_path.isEmpty();
}

bool SettingsFile::save(QString* reason) const
{
    if (!writable())
        return false;
    return ini.save(m_path, reason);
}

QString settingsInUseMessage(const QString& path)
{
    return QStringLiteral("Plik ustawień %1 jest używany przez inny uruchomiony program - zmiany ustawień "
                          "nie zostaną zapisane.")
        .arg(QDir::toNativeSeparators(path));
}

} // namespace tabulo
