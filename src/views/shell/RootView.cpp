/*
 * Assembles the window's content: a splitter with the sidebar on the left and, on the right, a
 * detail pane that stacks a toolbar, the screen area and the selection bar. A toast sits over the
 * screen area, and the sheet host is a child of the root. The model's destination picks the
 * screen: showScreen builds it with makeScreen and drops the old one. It carries the category
 * search from one category screen to the next and clears it on any other kind. The toolbar shows
 * the category controls only on category screens, and fitToolbar drops the two buttons' labels
 * when the row is too narrow.
 */
#include "views/shell/RootView.h"

#include "app/AppModel.h"
#include "views/category/CategoryToolbarControls.h"
#include "views/category/CategoryView.h"
#include "views/look/Icons.h"
#include "views/look/Texts.h"
#include "views/look/Theme.h"
#include "views/shell/Screens.h"
#include "views/shell/SelectionBar.h"
#include "views/shell/SheetHost.h"
#include "views/shell/SidebarView.h"
#include "views/shell/Toast.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QSplitter>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace tarvik::views {
namespace {

using app::SidebarDestination;

// An empty destination is not a category.
bool isCategory(const std::optional<SidebarDestination>& destination) {
    return destination && destination->kind() == SidebarDestination::Kind::category;
}

// A toolbar button whose focus frame shows only for focus reached with the keyboard: after a
// click, or when a replaced screen hands its focus on, no frame lingers.
class ToolbarButton final : public QToolButton {
public:
    using QToolButton::QToolButton;

protected:
    void focusInEvent(QFocusEvent* event) override {
        // Set on every focus-in, so only Tab and Backtab leave it true; any other focus reason
        // clears it.
        m_keyboardFocus =
            event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
        QToolButton::focusInEvent(event);
    }
    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        QStyleOptionToolButton option;
        initStyleOption(&option);
        if (!m_keyboardFocus) {
            // Only the painted state loses the focus flag; the button itself keeps the focus.
            option.state &= ~QStyle::State_HasFocus;
        }
        painter.drawComplexControl(QStyle::CC_ToolButton, option);
    }

private:
    bool m_keyboardFocus = false;
};

QToolButton* toolButton(const QString& label, const QString& symbol, const QColor& colour,
                        const QString& tooltip, const char* objectName, QWidget* parent) {
    auto* button = new ToolbarButton(parent);
    button->setObjectName(QString::fromLatin1(objectName));
    button->setText(label);
    button->setAccessibleName(label);
    button->setToolTip(tooltip);
    button->setIcon(Icons::icon(symbol, colour));
    button->setIconSize(QSize(16, 16));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    button->setFont(Theme::font(13, QFont::Medium));
    // Tab reaches the button, while a click leaves the focus where it was.
    button->setFocusPolicy(Qt::TabFocus);
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, colour);
    button->setPalette(palette);
    return button;
}

} // namespace

// m_toast is a child of the screen area, so it floats over whichever screen is shown there; the
// selection bar sits below it in the detail pane.
RootView::RootView(app::AppModel& model, QWidget* parent)
    : QWidget(parent), m_model(model), m_split(new QSplitter(Qt::Horizontal, this)),
      m_sidebar(new SidebarView(model, m_split)), m_detail(new QWidget(m_split)),
      m_screenArea(new QWidget(m_detail)), m_screenLayout(new QVBoxLayout(m_screenArea)),
      m_bar(new SelectionBar(model, m_detail)), m_toast(new Toast(m_screenArea)),
      m_sheets(new SheetHost(model, this)) {
    setObjectName(QStringLiteral("root"));
    m_split->setObjectName(QStringLiteral("root.split"));
    m_detail->setObjectName(QStringLiteral("root.detail"));
    m_screenArea->setObjectName(QStringLiteral("root.screenArea"));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_split);

    // The sidebar keeps its width between its bounds; the detail pane takes the rest.
    m_sidebar->setMinimumWidth(kSidebarMinimum);
    m_sidebar->setMaximumWidth(kSidebarMaximum);
    m_split->addWidget(m_sidebar);
    m_split->addWidget(m_detail);
    // Neither side can be dragged down to nothing, the divider is a one-pixel handle, and growing
    // the window widens only the detail pane.
    m_split->setChildrenCollapsible(false);
    m_split->setHandleWidth(1);
    m_split->setStretchFactor(0, 0);
    m_split->setStretchFactor(1, 1);
    // The oversized second size gives the detail pane the bulk of the width, with the sidebar
    // starting near kSidebarIdeal.
    m_split->setSizes({kSidebarIdeal, 10'000});

    // The detail pane paints its own background in the theme's colour, whatever the window behind
    // it paints.
    m_detail->setAutoFillBackground(true);
    QPalette palette = m_detail->palette();
    palette.setColor(QPalette::Window, Theme::background());
    m_detail->setPalette(palette);
    auto* column = new QVBoxLayout(m_detail);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildToolbar(m_detail));
    column->addWidget(m_screenArea, 1);
    column->addWidget(m_bar);
    m_screenLayout->setContentsMargins(0, 0, 0, 0);

    connect(&m_model, &app::AppModel::destinationChanged, this, &RootView::showScreen);
    connect(&m_model, &app::AppModel::resultsChanged, this, &RootView::refreshBar);
    connect(&m_model, &app::AppModel::toastChanged, this, [this] { showToast(); });
    // Created without a parent: setCategoryControls puts them into the toolbar's slot, and
    // RootView deletes them when they are replaced.
    auto* controls = new CategoryToolbarControls(m_model);
    connect(controls, &CategoryToolbarControls::searchTextChanged, this,
            [this](const QString& search) {
                m_categorySearch = search;
                if (auto* category = qobject_cast<CategoryView*>(m_screen)) {
                    category->setSearchText(search);
                }
            });
    setCategoryControls(controls);
    showScreen();
    refreshBar();
    showToast();
}

RootView::~RootView() = default;

QWidget* RootView::buildToolbar(QWidget* parent) {
    auto* bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("root.toolbar"));
    m_toolbar = bar;
    // The toolbar's resizes come through eventFilter, which refits the button labels.
    bar->installEventFilter(this);
    m_toolbarRow = new QHBoxLayout(bar);
    m_toolbarRow->setContentsMargins(16, 10, 16, 6);
    m_toolbarRow->setSpacing(4);
    // The leading stretch keeps the controls and both buttons packed at the right end.
    m_toolbarRow->addStretch();
    // The category screens' controls go here, before the two buttons.
    m_categorySlot = new QWidget(bar);
    m_categorySlot->setObjectName(QStringLiteral("root.categoryControls"));
    auto* slot = new QHBoxLayout(m_categorySlot);
    slot->setContentsMargins(0, 0, 12, 0);
    // Hidden until refreshCategorySlot finds both controls and a category destination.
    m_categorySlot->hide();
    m_toolbarRow->addWidget(m_categorySlot);
    QToolButton* support = toolButton(
        text("Support Tarvik", "Toolbar button"), QStringLiteral("heart.fill"), Theme::accent(),
        text("Support the developer", "Tooltip of a toolbar button"), "root.support", bar);
    connect(support, &QToolButton::clicked, this,
            [this] { m_model.setSupport(app::SupportPrompt::manual()); });
    QToolButton* about = toolButton(
        text("About Tarvik", "Toolbar button"), QStringLiteral("info.circle"), Theme::text(),
        text("About, updates, privacy and support", "Tooltip of a toolbar button"), "root.about",
        bar);
    connect(about, &QToolButton::clicked, this,
            [this] { m_model.requestDestination(SidebarDestination::about()); });
    m_toolbarRow->addWidget(support);
    m_toolbarRow->addWidget(about);
    m_support = support;
    m_about = about;
    return bar;
}

void RootView::setCategoryControls(QWidget* controls) {
    // The old controls are deleted along with their place in the slot; deleting a null pointer
    // does nothing. A null argument leaves the slot empty and hidden.
    delete m_categoryControls;
    m_categoryControls = controls;
    if (controls) {
        m_categorySlot->layout()->addWidget(controls);
    }
    refreshCategorySlot();
}

void RootView::refreshCategorySlot() {
    // Showing or hiding the slot changes the width the labels must share, so the toolbar is
    // refitted right after.
    m_categorySlot->setVisible(m_categoryControls && isCategory(m_model.destination()));
    fitToolbar();
}

bool RootView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_toolbar && event->type() == QEvent::Resize) {
        fitToolbar();
    }
    return QWidget::eventFilter(watched, event);
}

void RootView::fitToolbar() {
    // The two buttons drop their labels (the texts stay their tooltips and accessible names)
    // when the row can't hold them beside the category controls at full width.
    const QMargins margins = m_toolbarRow->contentsMargins();
    // Measures the row as it would be with full labels. That is margins 16 + 16, plus the slot's
    // width and spacing when it shows, plus for each button the 16 icon, the label's advance, a
    // fixed 24 and spacing 4. With no slot and labels of 100 and 80 pixels, the total is 32 + 144
    // + 124 = 300, so a toolbar under 300 wide shows icons only. text() keeps the labels while
    // they are hidden, so the measure doesn't change with the style.
    int labelled = margins.left() + margins.right();
    if (!m_categorySlot->isHidden()) {
        labelled += m_categorySlot->sizeHint().width() + m_toolbarRow->spacing();
    }
    for (QToolButton* button : {m_support, m_about}) {
        const QFontMetrics metrics(button->font());
        labelled += button->iconSize().width() + metrics.horizontalAdvance(button->text()) + 24 +
                    m_toolbarRow->spacing();
    }
    const Qt::ToolButtonStyle style =
        m_toolbar->width() < labelled ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon;
    for (QToolButton* button : {m_support, m_about}) {
        // Set only on a change, which spares the buttons a relayout on every resize.
        if (button->toolButtonStyle() != style) {
            button->setToolButtonStyle(style);
        }
    }
}

void RootView::showScreen() {
    const std::optional<SidebarDestination> destination = m_model.destination();
    // Asking again for the destination already shown keeps the current screen as it is.
    if (m_screen && destination == m_shown) {
        return;
    }
    if (!isCategory(destination)) {
        // Another kind of screen: the next category screen starts without a search.
        m_categorySearch.clear();
        if (auto* controls = qobject_cast<CategoryToolbarControls*>(m_categoryControls)) {
            controls->setSearchText(QString());
        }
    }
    if (m_screen) {
        // Later: the old screen may be the one whose button asked for this change.
        m_screen->hide();
        // Taken out of the layout at once so the new screen gets the space, while the old widget
        // lives on until the event loop deletes it.
        m_screenLayout->removeWidget(m_screen);
        m_screen->deleteLater();
    }
    m_shown = destination;
    // The new screen gets the kept search, which is empty unless the screen before it was also a
    // category screen.
    m_screen = makeScreen(m_model, destination, m_categorySearch, m_screenArea);
    m_screenLayout->addWidget(m_screen);
    m_screen->show();
    // Later children stack above older siblings, so the toast is raised to stay over the new
    // screen.
    m_toast->raise();
    // The screen's title is the window's, as a navigation title shows on this platform (the
    // window system adds the application's name).
    if (QWidget* top = window(); top != this) {
        top->setWindowTitle(m_screen->windowTitle());
    }
    refreshCategorySlot();
}

bool RootView::isSidebarShown() const {
    return !m_sidebar->isHidden();
}

void RootView::setSidebarShown(bool shown) {
    if (shown == isSidebarShown()) {
        return;
    }
    m_sidebar->setVisible(shown); // the splitter keeps its width for its return
    // Emitted only on a real change, because of the early return above.
    Q_EMIT sidebarShownChanged(shown);
}

void RootView::showToast() {
    // The model's toast text is passed on as it is, flagged as a warning only for the warning
    // kind.
    m_toast->setText(m_model.toast(), m_model.toastKind() == app::AppModel::ToastKind::warning);
}

void RootView::refreshBar() {
    // The selection bar shows only while there are results.
    m_bar->setVisible(!m_model.results().empty());
}

} // namespace tarvik::views
