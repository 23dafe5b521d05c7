#pragma once
// The main window's content: the sidebar beside the detail pane, which holds the toolbar row,
// the screen that the model's destination names, the toast floating over it and the selection
// bar under it. The window's sheets and alerts hang on it too.

#include "app/SidebarDestination.h"

#include <QString>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QSplitter;
class QToolButton;
class QVBoxLayout;

namespace tarvik::app {
class AppModel;
}

namespace tarvik::views {

class SelectionBar;
class SheetHost;
class SidebarView;
class Toast;

class RootView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSidebarMinimum = 230;
    static constexpr int kSidebarIdeal = 250;
    static constexpr int kSidebarMaximum = 300;

    explicit RootView(app::AppModel& model, QWidget* parent = nullptr);
    ~RootView() override;

    // The screen shown in the detail pane now.
    QWidget* screen() const { return m_screen; }
    SidebarView* sidebar() const { return m_sidebar; }
    SelectionBar* selectionBar() const { return m_bar; }
    Toast* toast() const { return m_toast; }
    SheetHost* sheets() const { return m_sheets; }
    QSplitter* splitter() const { return m_split; }

    // The sidebar column: shown whenever the window root is made; hidden and shown again by the
    // View menu, at the width it had.
    bool isSidebarShown() const;
    void setSidebarShown(bool shown);

    // The search text the category screens share: kept from one category straight to another,
    // cleared when a screen of another kind is shown.
    const QString& categorySearch() const { return m_categorySearch; }
    void setCategorySearch(const QString& search) { m_categorySearch = search; }

Q_SIGNALS:
    void sidebarShownChanged(bool shown);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildToolbar(QWidget* parent);
    // The category screens' place in the toolbar (their size filter and search field): shown
    // only while a category screen is shown. The root takes ownership.
    void setCategoryControls(QWidget* controls);
    void showScreen();
    void refreshBar();
    void showToast();
    void refreshCategorySlot();
    void fitToolbar();

    app::AppModel& m_model;
    QSplitter* m_split;
    SidebarView* m_sidebar;
    QWidget* m_detail;
    QWidget* m_screenArea;
    QVBoxLayout* m_screenLayout;
    QWidget* m_screen = nullptr;
    std::optional<app::SidebarDestination> m_shown;
    QHBoxLayout* m_toolbarRow = nullptr;
    QWidget* m_categorySlot = nullptr;
    QWidget* m_categoryControls = nullptr;
    QWidget* m_toolbar = nullptr;
    QToolButton* m_support = nullptr;
    QToolButton* m_about = nullptr;
    SelectionBar* m_bar;
    Toast* m_toast;
    SheetHost* m_sheets;
    QString m_categorySearch;
};

} // namespace tarvik::views
