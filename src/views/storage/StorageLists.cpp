// The lower levels of the storage screen: the folders of one kind, and one folder with its
// subfolders and largest files.

#include "app/AppModel.h"
#include "views/look/Buttons.h"
#include "views/look/Card.h"
#include "views/look/Texts.h"
#include "views/look/Theme.h"
#include "views/storage/StorageParts.h"
#include "views/storage/StorageTexts.h"
#include "views/storage/StorageView.h"
#include "views/storage/UsageRow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace tarvik::views {
namespace {

// At most this many of a kind's folders become rows, taken in the report's order.
constexpr std::size_t kShownFolders = 100;

// A line of text that lines up with the cards' painted edges.
QWidget* aligned(QWidget* content, QWidget* parent) {
    auto* holder = new QWidget(parent);
    auto* layout = new QHBoxLayout(holder);
    // The card's inner margins, so the text starts where the rows inside the cards start.
    layout->setContentsMargins(Card::room().left(), 0, Card::room().right(), 0);
    layout->setSpacing(8);
    content->setParent(holder);
    layout->addWidget(content, 1);
    return holder;
}

// A word-wrapped label in the secondary text colour, used for the summary and note lines.
QLabel* secondaryLabel(const QString& text, qreal pixelSize, QWidget* parent) {
    auto* label = plainLabel(text, parent);
    label->setFont(Theme::font(pixelSize));
    label->setWordWrap(true);
    setTextColour(label, Theme::secondaryText());
    return label;
}

} // namespace

QWidget* StorageView::foldersList(const services::StorageReport& report,
                                  services::StorageBucket bucket, QWidget* parent) {
    Card* card = rowsCard(parent);
    card->setObjectName(QStringLiteral("storage.folders"));
    const auto records = report.folders.find(bucket);
    // A kind with no folder records gives an empty card rather than no widget, so the caller
    // always has something to add.
    if (records == report.folders.end()) {
        return card;
    }
    const auto total = report.totals.find(bucket);
    // Each row is measured against the whole kind's total. The value falls back to 1 when the
    // report has no total for the bucket.
    const std::int64_t scale = total == report.totals.end() ? 1 : total->second;
    const auto& folders = records->second;
    for (std::size_t i = 0; i < std::min(folders.size(), kShownFolders); ++i) {
        const services::StorageReport::FolderUsage& folder = folders[i];
        // A folder can be opened only when it has files or subfolders to list. Other rows get
        // neither the click style nor a handler.
        const bool opens = !folder.files.empty() || !folder.subfolders.empty();
        auto* row = new UsageRow(
            {QStringLiteral("folder.fill"), bucketColour(bucket), qs(lastComponent(folder.path)),
             homePath(m_model, folder.path) + qs(std::string(model::Text::kSeparator)) +
                 fileCount(folder.fileCount),
             folder.bytes, scale, opens},
            card);
        row->setObjectName(QStringLiteral("storage.folder"));
        row->setClickable(opens);
        if (opens) {
            // The folder is captured by value, so the handler keeps its own copy after the list is
            // rebuilt.
            connect(row, &UsageRow::clicked, this,
                    [this, bucket, folder] { showLevel(bucket, folder, {}); });
        }
        // Every folder row can be shown in the file manager, whether or not it opens.
        addRevealAction(row, folder.path);
        card->contentLayout()->addWidget(row);
    }
    return card;
}

QWidget* StorageView::filesList(const services::StorageReport::FolderUsage& folder,
                                services::StorageBucket bucket, QWidget* parent) {
    // The level at m_subpath within the folder supplies every count, size and list below. The path
    // of that level is what Show Folder reveals.
    const FolderLevel level = folderLevel(folder, m_subpath);
    auto* list = new QWidget(parent);
    list->setObjectName(QStringLiteral("storage.files"));
    auto* layout = new QVBoxLayout(list);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    auto* header = new QWidget(list);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(Card::room().left(), 0, Card::room().right(), 0);
    // The singular or plural form is chosen by the level's file count. The size comes from the
    // level's bytes.
    auto* summary =
        secondaryLabel(qs(model::Text::localizedCount(
                           "%lld files, %@.", "%lld file, %@.",
                           "Storage screen: line above a folder's contents; %lld is the number of "
                           "files, %@ their total size",
                           level.files, {level.files, byteCount(level.bytes).toStdString()})),
                       12, header);
    summary->setObjectName(QStringLiteral("storage.filesSummary"));
    headerLayout->addWidget(summary, 1);
    auto* showFolder =
        new LinkButton(text("Show Folder in File Manager",
                            "Storage screen: link that shows the open folder in the file manager"),
                       header, 12);
    showFolder->setObjectName(QStringLiteral("storage.showFolder"));
    connect(showFolder, &QPushButton::clicked, this,
            [this, path = level.path] { m_model.reveal(path); });
    headerLayout->addWidget(showFolder);
    layout->addWidget(header);

    const QColor colour = bucketColour(bucket);
    if (!level.subfolders.empty()) {
        auto* title = plainLabel(
            text("Folders", "Storage screen: heading of the list of a folder's subfolders"), list);
        title->setObjectName(QStringLiteral("storage.foldersTitle"));
        title->setFont(Theme::font(13, QFont::DemiBold));
        layout->addWidget(aligned(title, list));
        Card* card = rowsCard(list);
        card->setObjectName(QStringLiteral("storage.subfolders"));
        for (const services::StorageReport::Child& child : level.subfolders) {
            // collapsed turns the child's path into the path that becomes the next subpath, and
            // that same path is revealed.
            const std::string target = folder.collapsed(child.path);
            auto* row = new UsageRow(
                {QStringLiteral("folder.fill"), colour, relativeTitle(m_model, target, level.path),
                 fileCount(child.usage.fileCount), child.usage.bytes, level.bytes, true},
                card);
            row->setObjectName(QStringLiteral("storage.subfolder"));
            row->setClickable(true);
            connect(row, &UsageRow::clicked, this,
                    [this, target] { showLevel(m_bucket, m_folder, target); });
            addRevealAction(row, target);
            card->contentLayout()->addWidget(row);
        }
        layout->addWidget(card);
    }

    // The note names the size threshold either way: as the reason the list is empty, or as what
    // the list leaves out.
    const QString limit = byteCount(kLargeFileBytes);
    auto* note = secondaryLabel(
        level.largest.empty()
            ? text("No single file here is %@ or larger among the largest of this folder.",
                   "Storage screen: line where a folder's largest files would be listed; %@ is a "
                   "size like “100 MB”",
                   {limit.toStdString()})
            : text("Largest files; files under %@ count only in the totals.",
                   "Storage screen: heading line of a folder's largest files; %@ is a size like "
                   "“100 MB”",
                   {limit.toStdString()}),
        12, list);
    note->setObjectName(QStringLiteral("storage.filesNote"));
    layout->addWidget(aligned(note, list));

    if (!level.largest.empty()) {
        Card* card = rowsCard(list);
        card->setObjectName(QStringLiteral("storage.largestFiles"));
        const QString icon = qs(std::string(services::systemImage(bucket)));
        // File rows do not open. Each gets a RevealButton placed beside it in a line widget,
        // instead of the reveal action that folder rows get.
        for (const services::StorageReport::FileUsage& file : level.largest) {
            auto* line = new QWidget(card);
            auto* lineLayout = new QHBoxLayout(line);
            lineLayout->setContentsMargins(0, 0, 0, 0);
            lineLayout->setSpacing(0);
            auto* row = new UsageRow({icon, colour, qs(lastComponent(file.path)),
                                      homePath(m_model, parentFolder(file.path)), file.bytes,
                                      level.bytes, false},
                                     line);
            row->setObjectName(QStringLiteral("storage.file"));
            lineLayout->addWidget(row, 1);
            auto* reveal = new RevealButton(line);
            connect(reveal, &RevealButton::clicked, this,
                    [this, path = file.path] { m_model.reveal(path); });
            lineLayout->addWidget(reveal);
            card->contentLayout()->addWidget(line);
        }
        layout->addWidget(card);
    }
    return list;
}

} // namespace tarvik::views
