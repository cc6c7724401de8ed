#pragma once

#include <QString>
#include <QStyleOptionTab>
#include <QWidget>
#include <vector>

class QStackedWidget;

namespace tabulo::ui {

/// A row-wrapping tab bar: the tabs that do not fit into one line go on further lines.
class TabRows : public QWidget
{
    Q_OBJECT
public:
    explicit TabRows(QWidget* parent = nullptr);

    void addTab(const QString& caption);
    void setTabVisible(int index, bool visible);
    [[nodiscard]] bool isTabVisible(int index) const { return m_tabs[static_cast<size_t>(index)].visible; }
    void setCurrent(int index);
    [[nodiscard]] int current() const { return m_current; }
    [[nodiscard]] int count() const { return static_cast<int>(m_tabs.size()); }
    /// Number of tab lines at the present width.
    [[nodiscard]] int rowCount() const { return m_rows; }
    /// The rectangle of a visible tab (empty for a hidden one).
    [[nodiscard]] QRect tabRect(int index) const { return m_tabs[static_cast<size_t>(index)].rect; }
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    /// Moves the selection to the next (1) or previous (-1) visible tab, wrapping around.
    void step(int delta);

signals:
    void currentChanged(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Tab
    {
        QString caption;
        bool visible = true;
        QRect rect;
    };
    [[nodiscard]] QStyleOptionTab option(int index) const;
    [[nodiscard]] QSize tabSize(int index) const;
    [[nodiscard]] int tabWidth(const Tab& t) const;
    [[nodiscard]] int tabHeight() const;
    /// Places the tabs into lines for this width; returns the number of lines.
    int layoutTabs(int width, bool store);
    void relayout();

    std::vector<Tab> m_tabs;
    int m_current = -1;
    int m_rows = 1;
};

/// The window's page control: named pages (the page's objectName is the tab's name) under
/// wrapping tab lines; pages can be hidden without losing their place in the order.
class PageControl : public QWidget
{
    Q_OBJECT
public:
    explicit PageControl(QWidget* parent = nullptr);

    /// Adds a page; its objectName names the tab.
    void addPage(QWidget* page, const QString& caption);
    void setPageVisible(const QString& name, bool visible);
    [[nodiscard]] bool isPageVisible(const QString& name) const;
    /// Brings a visible page to the front; an unknown or hidden name changes nothing.
    bool setCurrentPage(const QString& name);
    [[nodiscard]] QString currentPageName() const;
    [[nodiscard]] QWidget* page(const QString& name) const;
    [[nodiscard]] QStringList pageNames() const;
    [[nodiscard]] TabRows* tabRows() const { return m_bar; }

signals:
    void currentPageChanged(const QString& name);

private:
    [[nodiscard]] int indexOf(const QString& name) const;

    TabRows* m_bar;
    QStackedWidget* m_stack;
    std::vector<QWidget*> m_pages;
};

} // namespace tabulo::ui
