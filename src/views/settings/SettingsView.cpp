/*
 * Builds the fixed-size preferences window with two tabs: the folders to scan and the disk-access
 * status. Each tab is built once, and only its changing parts are kept as members: the folder
 * list, the access icon and the access title. refreshFolders and refreshAccess redraw those parts
 * at construction and again on the model's scanRootsChanged and fullDiskAccessChanged signals.
 * Adding or removing a folder only edits the settings store and leaves the redraw to those
 * connections.
 */
#include "views/settings/SettingsView.h"

#include "views/look/Buttons.h"
#include "views/look/FolderChooser.h"
#include "views/look/Icons.h"
#include "views/look/Texts.h"
#include "views/look/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace tarvik::views {

namespace {

constexpr int kWidth = 600;
constexpr int kHeight = 440;

// Turning autoDefault off keeps the button from becoming the window's default button when it has
// focus.
QPushButton* pushButton(const QString& text, const QString& name, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setAutoDefault(false);
    return button;
}

} // namespace

SettingsView::SettingsView(app::AppModel& model, QWidget* parent)
    : QWidget(parent), m_model(model) {
    setObjectName(QStringLiteral("settingsView"));
    // setFixedSize stops the window from being resized; the pages are laid out for 600 by 440.
    setFixedSize(kWidth, kHeight);
    auto* layout = new QVBoxLayout(this);
    auto* tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("settings.tabs"));
    // Tabs centred over the page, as a preferences window shows them.
    tabs->setStyleSheet(QStringLiteral("QTabWidget::tab-bar { alignment: center; }"));
    layout->setContentsMargins(12, 12, 12, 12);
    tabs->addTab(scanFolders(), Icons::icon(QStringLiteral("folder"), Theme::text()),
                 text("Scan Folders", "Tab of the Settings window"));
    tabs->addTab(access(), Icons::icon(QStringLiteral("lock.shield"), Theme::text()),
                 text("Access", "Tab of the Settings window"));
    layout->addWidget(tabs);

    connect(&m_model.settings(), &app::SettingsModel::scanRootsChanged, this,
            &SettingsView::refreshFolders);
    connect(&m_model, &app::AppModel::fullDiskAccessChanged, this, &SettingsView::refreshAccess);
    // Must run after both addTab calls, because the member widgets these refreshes fill are
    // created by scanFolders and access.
    refreshFolders();
    refreshAccess();
}

QWidget* SettingsView::scanFolders() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("settings.scanFolders"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);
    QLabel* about = styledLabel(text("Tarvik looks for project build folders and large files in "
                                     "these folders.",
                                     "Scan folders tab"),
                                12.5, QFont::Normal, Theme::secondaryText(), page);
    about->setWordWrap(true); // longer than the window in some languages
    layout->addWidget(about);
    m_folders = new QListWidget(page);
    m_folders->setObjectName(QStringLiteral("settings.folders"));
    m_folders->setAlternatingRowColors(false);
    // Rows are display only: no selection and no focus. Each row's Remove link does the work.
    m_folders->setSelectionMode(QAbstractItemView::NoSelection);
    m_folders->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(m_folders, 1);

    auto* bottom = new QHBoxLayout;
    QPushButton* add = pushButton(text("Add Folder…", "Button of the scan folders tab"),
                                  QStringLiteral("settings.addFolder"), page);
    connect(add, &QPushButton::clicked, this, &SettingsView::addFolder);
    bottom->addWidget(add);
    bottom->addStretch(1);
    bottom->addWidget(styledLabel(text("Changes apply to the next scan.", "Scan folders tab"), 11.5,
                                  QFont::Normal, Theme::secondaryText(), page));
    layout->addLayout(bottom);
    return page;
}

QWidget* SettingsView::access() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("settings.access"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(14);

    auto* status = new QHBoxLayout;
    status->setSpacing(10);
    m_accessIcon = new QLabel(page);
    m_accessIcon->setObjectName(QStringLiteral("settings.accessIcon"));
    status->addWidget(m_accessIcon);
    m_accessTitle = styledLabel(QString(), 15, QFont::DemiBold, Theme::text(), page);
    m_accessTitle->setObjectName(QStringLiteral("settings.accessTitle"));
    m_accessTitle->setWordWrap(true);
    status->addWidget(m_accessTitle, 1);
    layout->addLayout(status);

    // This callable is empty on a system without the permission. Its emptiness picks the
    // explanation text, whether the buttons exist, and the branch refreshAccess takes.
    const auto& openSettings = m_model.environment().openFullDiskAccessSettings;
    QLabel* about = styledLabel(
        openSettings ? text("Optional. With it, Tarvik also measures the Trash, Safari's "
                            "cache and caches macOS protects. Tarvik reads files only on "
                            "this computer, for example to compare duplicates, and sends nothing "
                            "anywhere.",
                            "Access tab")
                     : text("Tarvik reads files as the user who runs it, so it needs no other "
                            "permission. When it can't read a folder, the notes of the category "
                            "say so. Tarvik reads files only on this computer, for example to "
                            "compare duplicates, and sends nothing anywhere.",
                            "Access tab on a system without a Full Disk Access permission"),
        12.5, QFont::Normal, Theme::secondaryText(), page);
    about->setObjectName(QStringLiteral("settings.accessAbout"));
    about->setWordWrap(true);
    layout->addWidget(about);

    // Without the permission there is nothing to open or to check again.
    if (openSettings) {
        auto* buttons = new QHBoxLayout;
        QPushButton* open = pushButton(text("Open Privacy Settings", "Button of the access tab"),
                                       QStringLiteral("settings.openPrivacy"), page);
        // The lambda holds its own copy of the callable, which was already found non-empty above.
        connect(open, &QPushButton::clicked, this, [openSettings] { openSettings(); });
        buttons->addWidget(open);
        QPushButton* check = pushButton(text("Check Again", "Button of the access tab"),
                                        QStringLiteral("settings.checkAgain"), page);
        // This connection does not touch the labels. The status is redrawn only through the
        // fullDiskAccessChanged connection made in the constructor.
        connect(check, &QPushButton::clicked, &m_model, &app::AppModel::refreshSystemState);
        buttons->addWidget(check);
        buttons->addStretch(1);
        layout->addLayout(buttons);
    }
    layout->addStretch(1);
    return page;
}

void SettingsView::refreshFolders() {
    // Rebuilt from scratch on each change: every root in the store gets one row, in store order.
    m_folders->clear();
    for (const std::string& root : m_model.settings().store().scanRoots()) {
        auto* item = new QListWidgetItem(m_folders);
        auto* line = new QWidget(m_folders);
        line->setObjectName(QStringLiteral("settings.folder"));
        auto* layout = new QHBoxLayout(line);
        layout->setContentsMargins(8, 4, 8, 4);
        auto* icon = new QLabel(line);
        icon->setPixmap(
            Icons::pixmap(QStringLiteral("folder.fill"), Theme::accent(), 16, devicePixelRatioF()));
        layout->addWidget(icon);
        QLabel* path = plainLabel(homePath(m_model, root), line);
        path->setObjectName(QStringLiteral("settings.folderPath"));
        layout->addWidget(path, 1);
        auto* remove = new LinkButton(
            text("Remove", "Settings, scan folders: link beside a folder that takes it off the "
                           "list of folders to scan; the folder itself is not touched, so say "
                           "“remove from the list”, not “delete”"),
            line);
        remove->setObjectName(QStringLiteral("settings.remove"));
        remove->setAutoDefault(false);
        // Queued: the row (and this button) is rebuilt by the change it makes.
        connect(
            remove, &QPushButton::clicked, this,
            [this, root] { m_model.settings().store().removeRoot(root); }, Qt::QueuedConnection);
        layout->addWidget(remove);
        // The list item takes the row widget's size hint; otherwise it keeps the list's own item
        // height regardless of the widget.
        item->setSizeHint(line->sizeHint());
        m_folders->setItemWidget(item, line);
    }
}

void SettingsView::refreshAccess() {
    // With no settings to open, there is no permission to report: a green check and a fixed title,
    // whatever fullDiskAccess returns.
    if (!m_model.environment().openFullDiskAccessSettings) {
        m_accessIcon->setProperty("symbol", QStringLiteral("checkmark.circle.fill"));
        m_accessIcon->setPixmap(Icons::pixmap(QStringLiteral("checkmark.circle.fill"),
                                              Theme::success(), 22, devicePixelRatioF()));
        m_accessTitle->setText(text("No extra permission needed",
                                    "Access tab: title on a system where Tarvik reads as the user "
                                    "who runs it, without a Full Disk Access permission"));
        return;
    }
    const bool granted = m_model.fullDiskAccess();
    // The symbol is stored as a property first and read back for the pixmap, so the property and
    // the drawn icon name the same symbol.
    m_accessIcon->setProperty("symbol", granted ? QStringLiteral("checkmark.circle.fill")
                                                : QStringLiteral("circle.dashed"));
    m_accessIcon->setPixmap(Icons::pixmap(m_accessIcon->property("symbol").toString(),
                                          granted ? Theme::success() : Theme::secondaryText(), 22,
                                          devicePixelRatioF()));
    m_accessTitle->setText(granted ? text("Full Disk Access is on", "Access tab")
                                   : text("Full Disk Access is off", "Access tab"));
}

void SettingsView::addFolder() {
    FolderChooser::Request request;
    request.title = text("Add Folder…", "Button of the scan folders tab");
    request.acceptLabel = text("Add", "Button of the folder picker that adds scan folders");
    request.multiple = true;
    QPointer<SettingsView> self(this);
    // The QPointer turns an answer that arrives after this window is gone into a no-op. An empty
    // list adds nothing, and the redraw is left to the scanRootsChanged connection.
    FolderChooser::current().choose(this, request, [self](const QStringList& folders) {
        if (!self) {
            return;
        }
        for (const QString& folder : folders) {
            self->m_model.settings().store().addRoot(folder.toStdString());
        }
    });
}

} // namespace tarvik::views
