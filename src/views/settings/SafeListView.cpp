/*
 * Builds the safe list screen from the settings store and rebuilds both lists whenever the store
 * reports a change to the safe items, the safe folders or the item details. refresh turns each
 * stored id or folder into a Row, using itemRow or folderRow, and pairs it with a callback that
 * takes that entry off the list. fill then replaces a card's rows with these pairs, or with a
 * single empty line. Adding and removing only edit the model or the store. The screen's only state
 * is its widgets, which are thrown away and rebuilt on each refresh.
 */
#include "views/settings/SafeListView.h"

#include "model/CategoryID.h"
#include "model/FileInfo.h"
#include "views/look/Buttons.h"
#include "views/look/Card.h"
#include "views/look/ElidedLabel.h"
#include "views/look/FolderChooser.h"
#include "views/look/Icons.h"
#include "views/look/SymbolTile.h"
#include "views/look/Texts.h"
#include "views/look/Theme.h"
#include "views/settings/ScreenColumn.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace tarvik::views {

namespace {

// Left indent of the divider between rows, so it starts where the row's text starts: the row
// margin, icon width and spacing in row() add up to 14 + 26 + 12 = 52.
constexpr int kDividerInset = 52;

// The last piece of a path, as the file manager names it ("/" stays "/").
QString lastComponent(const std::string& path) {
    // Example: "/home/u/Projects/" loses its trailing slash and gives "Projects". "///" shrinks to
    // "/" and is returned whole. A path with no slash is returned as it is.
    QString text = qs(path);
    while (text.size() > 1 && text.endsWith(QLatin1Char('/'))) {
        text.chop(1);
    }
    const qsizetype slash = text.lastIndexOf(QLatin1Char('/'));
    return slash < 0 || text.size() == 1 ? text : text.mid(slash + 1);
}

void clear(QVBoxLayout* layout) {
    // Empties the layout from the front. A nested layout is emptied the same way before its item
    // is deleted.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // A row's own button may be what asked for this refresh: delete it later.
            widget->hide();
            widget->deleteLater();
        } else if (QLayout* inner = item->layout()) {
            clear(static_cast<QVBoxLayout*>(inner));
        }
        delete item;
    }
}

} // namespace

SafeListView::SafeListView(app::AppModel& model, QWidget* parent)
    : QWidget(parent), m_model(model) {
    setObjectName(QStringLiteral("safeList"));
    setWindowTitle(text("Safe List", "Title of the safe list screen"));
    // Gives this widget its layout and scroll area. The ScreenColumn object itself is temporary,
    // but the widgets it creates belong to this screen and stay.
    ScreenColumn column(this, Theme::kColumnWidth, 16);

    auto* header = new QWidget(column.page());
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(14);
    headerLayout->addWidget(new SymbolTile(QStringLiteral("checkmark.shield.fill"), header));
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(styledLabel(text("Safe List", "Title of the safe list screen"), 24,
                                  QFont::Bold, Theme::text(), header));
    m_counts = styledLabel(QString(), 12.5, QFont::Normal, Theme::secondaryText(), header);
    m_counts->setObjectName(QStringLiteral("safeList.counts"));
    titles->addWidget(m_counts);
    headerLayout->addLayout(titles);
    headerLayout->addStretch(1);
    auto* add = new SecondaryButton(text("Add Folder…", "Button of the safe list"), header);
    add->setObjectName(QStringLiteral("safeList.addFolder"));
    add->setSymbol(QStringLiteral("folder.badge.plus"));
    add->setAutoDefault(false);
    connect(add, &QPushButton::clicked, this, &SafeListView::addFolder);
    headerLayout->addWidget(add);
    column.addContent(header);

    QLabel* intro =
        styledLabel(text("Items and folders here never appear in scans and can't be "
                         "cleaned by mistake. Add an item or its whole project from the "
                         "••• menu of any row.",
                         "Introduction of the safe list"),
                    13, QFont::Normal, Theme::secondaryText(), column.page());
    intro->setWordWrap(true);
    column.addContent(intro);

    // Each section is a titled card with a note under it. The returned card's content layout is
    // where fill later puts the rows.
    const auto section = [&](const QString& title, const QString& note, const QString& name) {
        auto* card = new Card(0, column.page(), Theme::kListCardRadius);
        card->setObjectName(name);
        QLabel* noteLabel =
            styledLabel(note, 11.5, QFont::Normal, Theme::secondaryText(), column.page());
        noteLabel->setWordWrap(true);
        column.addSection(styledLabel(title, 15, QFont::DemiBold, Theme::text(), column.page()),
                          card, noteLabel);
        return card;
    };
    m_items = section(text("Items", "Section of the safe list"),
                      text("Taking an item off the list scans its category again, so it shows "
                           "up right away.",
                           "Note under the safe items"),
                      QStringLiteral("safeList.items"));
    m_folders = section(text("Folders — nothing inside is shown", "Section of the safe list"),
                        text("A folder taken off the list shows up again in the next scan.",
                             "Note under the safe folders"),
                        QStringLiteral("safeList.folders"));
    column.addStretch();

    const app::SettingsModel& settings = m_model.settings();
    // Any one of these three changes redraws both lists, not just the one affected.
    for (auto signal :
         {&app::SettingsModel::safeItemsChanged, &app::SettingsModel::safeFoldersChanged,
          &app::SettingsModel::safeItemInfoChanged}) {
        connect(&settings, signal, this, &SafeListView::refresh);
    }
    // First fill, so the screen is complete before any change arrives.
    refresh();
}

SafeListView::Row SafeListView::itemRow(const std::string& id) const {
    // Stored details are optional. An id without them still gets a row, built from the id alone.
    const auto& infos = m_model.settings().store().safeItemInfo();
    const auto found = infos.find(id);
    const services::SettingsStore::SafeItemInfo* info =
        found == infos.end() ? nullptr : &found->second;
    // Ids that start with '/' are file paths. Any other id is shown as it stands.
    const bool isPath = id.starts_with('/');

    Row row;
    std::optional<model::CategoryID> category;
    if (info) {
        category = model::categoryFromRawValue(info->category);
    }
    // With no info, or when the raw category gives no category, the row falls back to the plain
    // document icon and leaves the category out of the detail.
    row.icon = category ? qs(std::string(model::systemImage(*category))) : QStringLiteral("doc");
    row.title = info ? qs(info->title) : (isPath ? lastComponent(id) : qs(id));
    // A stored path wins over the id. An id that is itself a path is used only when no path is
    // stored. Any other id gets no path, and therefore no reveal button.
    if (info && info->path) {
        row.path = info->path;
    } else if (isPath) {
        row.path = id;
    }

    QStringList parts;
    if (category) {
        parts.append(qs(model::title(*category)));
    }
    if (info) {
        parts.append(byteCount(info->size));
        parts.append(text("added %@",
                          "Safe list: detail of an item; %@ is when it was added, a relative time "
                          "like “3 months ago”",
                          {relativeDate(m_model, info->added).toStdString()}));
    }
    if (row.path) {
        parts.append(homePath(m_model, *row.path));
    }
    // Example: the category title, the size, "added 3 months ago" and the home-relative path,
    // joined by the separator. With no info and a non-path id, parts stays empty, so the detail is
    // empty and row() shows the title alone.
    row.detail = parts.join(qs(std::string(model::Text::kSeparator)));
    return row;
}

SafeListView::Row SafeListView::folderRow(const std::string& folder) const {
    // Folders have no stored details. The icon is fixed, the detail is the path as homePath shows
    // it, and the full path drives the reveal button.
    return {QStringLiteral("folder.fill"), lastComponent(folder), homePath(m_model, folder),
            folder};
}

void SafeListView::refresh() {
    const services::SettingsStore& store = m_model.settings().store();
    // Example: 3 safe items and 1 folder read as "3 items", the separator, then "1 folder".
    // countText picks the singular or plural form from the count.
    m_counts->setText(
        countText("%lld items", "%lld item", "Counts of the safe list: the protected items",
                  static_cast<std::int64_t>(store.safeItems().size())) +
        qs(std::string(model::Text::kSeparator)) +
        countText("%lld folders", "%lld folder", "Counts of the safe list: the protected folders",
                  static_cast<std::int64_t>(store.safeFolders().size())));

    std::vector<std::pair<Row, std::function<void()>>> items;
    // Walked in reverse, so the last item in the store is listed first.
    for (auto id = store.safeItems().rbegin(); id != store.safeItems().rend(); ++id) {
        // The id is captured by value, so the callback still holds it after this loop and its
        // iterator are gone.
        items.emplace_back(itemRow(*id), [this, id = *id] { m_model.removeFromSafeList(id); });
    }
    fill(m_items, m_items->contentLayout(), text("No items yet.", "Empty safe item list"), items,
         QStringLiteral("safeList.item"));

    std::vector<std::pair<Row, std::function<void()>>> folders;
    // Folders keep store order. Their callback edits the store directly, while item removal goes
    // through the model.
    for (const std::string& folder : store.safeFolders()) {
        folders.emplace_back(folderRow(folder), [this, folder] {
            m_model.settings().store().removeSafeFolder(folder);
        });
    }
    fill(m_folders, m_folders->contentLayout(), text("No folders yet.", "Empty safe folder list"),
         folders, QStringLiteral("safeList.folder"));
}

void SafeListView::fill(Card* card, QVBoxLayout* rows, const QString& empty,
                        const std::vector<std::pair<Row, std::function<void()>>>& entries,
                        const QString& namePrefix) {
    clear(rows);
    if (entries.empty()) {
        QLabel* line = styledLabel(empty, 13, QFont::Normal, Theme::secondaryText(), card);
        line->setObjectName(namePrefix + QStringLiteral(".empty"));
        line->setContentsMargins(14, 14, 14, 14);
        rows->addWidget(line);
        // Widgets added to a card that is already shown stay hidden until show() is called, so
        // every new line here and below is shown explicitly.
        line->show();
        return;
    }
    for (std::size_t index = 0; index < entries.size(); ++index) {
        // A divider goes before every row except the first, so n rows get n - 1 dividers.
        if (index > 0) {
            auto* inset = new QWidget(card);
            auto* insetLayout = new QHBoxLayout(inset);
            insetLayout->setContentsMargins(kDividerInset, 0, 0, 0);
            insetLayout->addWidget(divider(inset));
            inset->setObjectName(QStringLiteral("safeList.divider"));
            rows->addWidget(inset);
            inset->show();
        }
        QWidget* line = row(entries[index].first, entries[index].second, card);
        // All rows of a list share this object name; only the empty line gets the ".empty" suffix.
        line->setObjectName(namePrefix);
        rows->addWidget(line);
        line->show();
    }
}

QWidget* SafeListView::row(const Row& values, std::function<void()> remove, QWidget* parent) {
    auto* line = new QWidget(parent);
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(14, 10, 14, 10);
    layout->setSpacing(12);

    auto* icon = new QLabel(line);
    icon->setObjectName(QStringLiteral("safeList.icon"));
    icon->setProperty("symbol", values.icon);
    // The symbol name is also kept as a property, because the pixmap itself carries no name.
    icon->setPixmap(Icons::pixmap(values.icon, Theme::accent(), 16, devicePixelRatioF()));
    icon->setFixedWidth(26);
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);

    auto* words = new QVBoxLayout;
    words->setSpacing(2);
    auto* title = new ElidedLabel(values.title, line);
    title->setObjectName(QStringLiteral("safeList.title"));
    title->setFont(Theme::font(13.5, QFont::Medium));
    words->addWidget(title);
    // An empty detail leaves out the second line rather than adding a blank label.
    if (!values.detail.isEmpty()) {
        auto* detail = new ElidedLabel(values.detail, line);
        detail->setObjectName(QStringLiteral("safeList.detail"));
        detail->setFont(Theme::font(11.5));
        detail->setColour(Theme::secondaryText());
        words->addWidget(detail);
    }
    layout->addLayout(words, 1);

    // Shown only while something is there to show (a link counts as itself).
    if (values.path && model::FileInfo::exists(*values.path)) {
        // Existence is checked only when the row is built; the button stays as it is until the
        // next refresh.
        auto* reveal = new QToolButton(line);
        reveal->setObjectName(QStringLiteral("safeList.reveal"));
        reveal->setAutoRaise(true);
        reveal->setCursor(Qt::PointingHandCursor);
        reveal->setIcon(Icons::icon(QStringLiteral("magnifyingglass"), Theme::secondaryText()));
        reveal->setIconSize(QSize(15, 15));
        reveal->setToolTip(text("Show in File Manager", "Help of the reveal button"));
        connect(reveal, &QToolButton::clicked, this,
                [this, path = *values.path] { m_model.reveal(path); });
        layout->addWidget(reveal);
    }

    auto* removeButton =
        new LinkButton(text("Remove from List", "Button of a safe list row"), line);
    removeButton->setObjectName(QStringLiteral("safeList.remove"));
    removeButton->setAutoDefault(false);
    // The callback is moved into the connection with this screen as context, so the connection
    // ends when the screen is destroyed.
    connect(removeButton, &QPushButton::clicked, this, std::move(remove));
    layout->addWidget(removeButton);
    return line;
}

void SafeListView::addFolder() {
    FolderChooser::Request request;
    request.title = text("Add Folder…", "Button of the safe list");
    request.acceptLabel = text("Add to Safe List", "Button of the folder picker of the safe list");
    request.multiple = true;
    // The chooser may answer after this screen is gone; the QPointer makes that answer do nothing.
    QPointer<SafeListView> self(this);
    FolderChooser::current().choose(this, request, [self](const QStringList& folders) {
        if (!self || folders.isEmpty()) {
            return; // cancelled
        }
        for (const QString& folder : folders) {
            self->m_model.settings().store().addSafeFolder(folder.toStdString());
        }
        // After all chosen folders are stored, the model is told once to drop safe items from the
        // results.
        self->m_model.removeSafeItemsFromResults();
    });
}

} // namespace tarvik::views
