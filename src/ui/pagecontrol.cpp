/*
 * Draws a tab bar that wraps onto several lines and ties it to a stack of pages. TabRows holds
 * captions, visibility and the selection, and relayout turns them into the rectangles that
 * painting and mouse hits read. PageControl adds each page to its list, the stack and the bar at
 * the same position, so one index serves all three. A choice made by mouse, arrow key, shortcut or
 * page name ends in setCurrent, whose currentChanged signal brings the page to the front.
 */
#include "pagecontrol.h"

#include <QKeyEvent>
#include <algorithm>
#include <QMouseEvent>
#include <QShortcut>
#include <QStackedWidget>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <QVBoxLayout>

namespace tabulo::ui {

namespace {
constexpr int kPadding = 4; // a little more air than a tab bar gives
} // namespace

TabRows::TabRows(QWidget* parent) : QWidget(parent)
{
    // Reached with the Tab key; a click selects a tab but does not take the focus from the page.
    // The arrow keys work only while the bar has the focus.
    setFocusPolicy(Qt::TabFocus);
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // A narrower bar needs more lines, so the layout has to ask heightForWidth instead of relying
    // on one fixed height.
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
}

void TabRows::addTab(const QString& caption)
{
    m_tabs.push_back({caption, true, {}});
    // The first tab becomes current without a signal. The stack likewise shows the first widget it
    // is given, so both start on the same page.
    if (m_current < 0)
        m_current = 0;
    relayout();
}

void TabRows::setTabVisible(int index, bool visible)
{
    if (index < 0 || index >= count() || m_tabs[static_cast<size_t>(index)].visible == visible)
        return;
    m_tabs[static_cast<size_t>(index)].visible = visible;
    // Hiding the selected tab moves the selection to the first visible one from the left, not to a
    // neighbour: with tabs 0, 1, 2 and 2 selected, hiding 2 selects 0.
    if (!visible && index == m_current) {
        int next = -1;
        for (int i = 0; i < count(); ++i)
            if (m_tabs[static_cast<size_t>(i)].visible) {
                next = i;
                break;
            }
        // When no visible tab is left, next is -1 too, so setCurrent returns at once and sends no
        // signal; the relayout below still redraws the bar.
        m_current = -1;
        setCurrent(next);
    }
    relayout();
}

void TabRows::setCurrent(int index)
{
    // A hidden tab cannot be selected, while -1 (no selection) passes. A non-negative index has to
    // be below count().
    if (index == m_current || (index >= 0 && !m_tabs[static_cast<size_t>(index)].visible))
        return;
    m_current = index;
    // The selection decides which line lies at the bottom, so the tabs are placed again before
    // listeners hear of the change.
    relayout();
    emit currentChanged(index);
}

QStyleOptionTab TabRows::option(int index) const
{
    QStyleOptionTab opt;
    opt.initFrom(this);
    const Tab& t = m_tabs[static_cast<size_t>(index)];
    opt.shape = QTabBar::RoundedNorth;
    opt.text = t.caption;
    opt.rect = t.rect;
    opt.position = QStyleOptionTab::Middle;
    // initFrom copies the focus state of the whole bar; it is taken off here and given back to the
    // selected tab alone, so that one focus frame is drawn at most.
    opt.state &= ~QStyle::State_HasFocus;
    if (index == m_current) {
        opt.state |= QStyle::State_Selected;
        if (hasFocus())
            opt.state |= QStyle::State_HasFocus;
    } else {
        opt.state &= ~QStyle::State_Selected;
    }
    return opt;
}

QSize TabRows::tabSize(int index) const
{
    QStyleOptionTab opt = option(index);
    const QFontMetrics fm = fontMetrics();
    // As a tab bar measures its tabs: the caption plus the style's blank around it.
    const int hspace = style()->pixelMetric(QStyle::PM_TabBarTabHSpace, &opt, this);
    const int vspace = style()->pixelMetric(QStyle::PM_TabBarTabVSpace, &opt, this);
    // TextShowMnemonic leaves the ampersand of a mnemonic out of the width, as it is not drawn as
    // a character.
    const QSize contents(fm.size(Qt::TextShowMnemonic, opt.text).width() + hspace + kPadding, fm.height() + vspace);
    return style()->sizeFromContents(QStyle::CT_TabBarTab, &opt, contents, this);
}

// The index comes from the element's address, so t must be an element of m_tabs itself, never a
// copy.
int TabRows::tabWidth(const Tab& t) const
{
    const auto i = static_cast<int>(&t - m_tabs.data());
    return tabSize(i).width();
}

// All lines share the height of the first tab, hidden or not; an empty bar falls back on the
// font's height plus 10.
int TabRows::tabHeight() const { return m_tabs.empty() ? fontMetrics().height() + 10 : tabSize(0).height(); }

// With store false it only counts lines and changes nothing; with store true it also writes the
// rectangles. At width 200, three tabs of 90 give two lines: 90 and 180 fit, 270 does not.
int TabRows::layoutTabs(int width, bool store)
{
    // Tabs go into lines left to right; the line holding the selected tab is put next to the
    // page, as a multi-line tab control does, so that the tab joins the page it shows.
    std::vector<std::vector<int>> lines(1);
    int x = 0;
    for (int i = 0; i < count(); ++i) {
        Tab& t = m_tabs[static_cast<size_t>(i)];
        if (!t.visible) {
            if (store)
                t.rect = {};
            continue;
        }
        const int w = tabWidth(t);
        // The test x > 0 lets a tab wider than the whole bar stand alone on its line instead of
        // leaving an empty line before it.
        if (x > 0 && x + w > width) {
            lines.emplace_back();
            x = 0;
        }
        lines.back().push_back(i);
        x += w;
    }
    if (!store)
        return static_cast<int>(lines.size());
    // With no selected tab the last line counts as selected, which leaves the lines in their
    // natural order.
    size_t selected = lines.size() - 1;
    for (size_t l = 0; l < lines.size(); ++l)
        if (std::find(lines[l].begin(), lines[l].end(), m_current) != lines[l].end())
            selected = l;
    const int h = tabHeight();
    const size_t n = lines.size();
    for (size_t k = 0; k < n; ++k) {
        const auto& line = lines[(selected + 1 + k) % n];
        x = 0;
        for (const int i : line) {
            Tab& t = m_tabs[static_cast<size_t>(i)];
            const int w = tabWidth(t);
            t.rect = QRect(x, static_cast<int>(k) * h, w, h);
            x += w;
        }
    }
    return static_cast<int>(n);
}

void TabRows::relayout()
{
    const int rows = layoutTabs(width(), true);
    // The parent layout is asked for a new height only when the number of lines changes, so a
    // resize that keeps the lines starts no further layout pass.
    if (rows != m_rows) {
        m_rows = rows;
        updateGeometry();
    }
    update();
}

// The preferred width puts all visible tabs on one line, while the height follows the lines in use
// now.
QSize TabRows::sizeHint() const
{
    int w = 0;
    for (const auto& t : m_tabs)
        if (t.visible)
            w += tabWidth(t);
    return {w, tabHeight() * m_rows + 2};
}

// A minimum width of 0 lets the window become narrower than its tabs, which then wrap.
QSize TabRows::minimumSizeHint() const { return {0, tabHeight() * m_rows + 2}; }

int TabRows::heightForWidth(int width) const
{
    // The const_cast holds because layoutTabs writes no member when store is false.
    return tabHeight() * const_cast<TabRows*>(this)->layoutTabs(width, false) + 2;
}

void TabRows::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void TabRows::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        relayout();
}

void TabRows::paintEvent(QPaintEvent*)
{
    QStylePainter p(this);
    // The selected tab last, so that its raised edge stands over its neighbours.
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < count(); ++i) {
            if (!m_tabs[static_cast<size_t>(i)].visible || (i == m_current) != (pass == 1))
                continue;
            const QStyleOptionTab opt = option(i);
            p.drawControl(QStyle::CE_TabBarTabShape, opt);
            p.drawControl(QStyle::CE_TabBarTabLabel, opt);
        }
}

void TabRows::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    for (int i = 0; i < count(); ++i)
        if (m_tabs[static_cast<size_t>(i)].visible && m_tabs[static_cast<size_t>(i)].rect.contains(event->pos())) {
            setCurrent(i);
            return;
        }
}

void TabRows::step(int delta)
{
    const int n = count();
    for (int k = 1; k <= n; ++k) {
        // Adding n before the second remainder keeps the index non-negative: with 4 tabs, current
        // 0 and delta -1, it is (-1 + 4) % 4 = 3. At k = n the search is back at the current tab,
        // so a lone visible tab stays selected.
        const int i = ((m_current + delta * k) % n + n) % n;
        if (m_tabs[static_cast<size_t>(i)].visible) {
            setCurrent(i);
            return;
        }
    }
}

void TabRows::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Left)
        step(-1);
    else if (event->key() == Qt::Key_Right)
        step(1);
    else
        QWidget::keyPressEvent(event);
}

PageControl::PageControl(QWidget* parent) : QWidget(parent), m_bar(new TabRows(this)), m_stack(new QStackedWidget(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_bar);
    layout->addWidget(m_stack, 1);
    m_stack->setFrameShape(QFrame::StyledPanel);
    connect(m_bar, &TabRows::currentChanged, this, [this](int i) {
        if (i < 0)
            return;
        // The page is switched before the signal goes out, so listeners already find it in front.
        m_stack->setCurrentWidget(m_pages[static_cast<size_t>(i)]);
        emit currentPageChanged(m_pages[static_cast<size_t>(i)]->objectName());
    });
    // Ctrl+Tab and Ctrl+Shift+Tab walk the pages as a tab control does.
    auto* next = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), this);
    // The shortcuts act only while the focus is in this control or one of its children.
    next->setContext(Qt::WidgetWithChildrenShortcut);
    connect(next, &QShortcut::activated, this, [this] { m_bar->step(1); });
    // Qt reports Tab pressed with Shift as Key_Backtab, so the backward shortcut has to name that
    // key.
    auto* prev = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), this);
    prev->setContext(Qt::WidgetWithChildrenShortcut);
    connect(prev, &QShortcut::activated, this, [this] { m_bar->step(-1); });
}

// The stack becomes the page's parent and owner. Pages are only appended, which keeps the shared
// index valid.
void PageControl::addPage(QWidget* page, const QString& caption)
{
    m_pages.push_back(page);
    m_stack->addWidget(page);
    m_bar->addTab(caption);
}

// Names are read from the pages at each call, so a later change of objectName counts. With
// duplicate names the first page wins; an unknown name gives -1.
int PageControl::indexOf(const QString& name) const
{
    for (size_t i = 0; i < m_pages.size(); ++i)
        if (m_pages[i]->objectName() == name)
            return static_cast<int>(i);
    return -1;
}

void PageControl::setPageVisible(const QString& name, bool visible)
{
    const int i = indexOf(name);
    if (i >= 0)
        m_bar->setTabVisible(i, visible);
}

bool PageControl::isPageVisible(const QString& name) const
{
    const int i = indexOf(name);
    return i >= 0 && m_bar->isTabVisible(i);
}

bool PageControl::setCurrentPage(const QString& name)
{
    const int i = indexOf(name);
    if (i < 0 || !m_bar->isTabVisible(i))
        return false;
    m_bar->setCurrent(i);
    return true;
}

QString PageControl::currentPageName() const
{
    const int i = m_bar->current();
    return i >= 0 ? m_pages[static_cast<size_t>(i)]->objectName() : QString();
}

QWidget* PageControl::page(const QString& name) const
{
    const int i = indexOf(name);
    return i >= 0 ? m_pages[static_cast<size_t>(i)] : nullptr;
}

QStringList PageControl::pageNames() const
{
    QStringList names;
    for (const QWidget* p : m_pages)
        names << p->objectName();
    return names;
}

} // namespace tabulo::ui
