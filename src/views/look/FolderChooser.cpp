#include "views/look/FolderChooser.h"

#include "views/look/Theme.h"
#include "views/look/WindowFocus.h"

#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QListView>
#include <QLocale>
#include <QPointer>
#include <QTreeView>
#include <QVBoxLayout>

#include <utility>

namespace tarvik::views {
namespace {

// The folders' dates as the interface language writes them: Qt's file model writes them in the
// system's locale, which is not the language the user chose for Tarvik.
class InterfaceDates final : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override {
        if (role == Qt::DisplayRole && index.column() == kDateColumn) {
            if (const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel())) {
                return QLocale().toString(files->lastModified(mapToSource(index)),
                                          QLocale::ShortFormat);
            }
        }
        return QIdentityProxyModel::data(index, role);
    }

private:
    static constexpr int kDateColumn = 3; // name, size, kind, date
};

// Qt's own dialog, not the desktop's: it is window-modal on every desktop, takes our accept
// label, and can pick several folders. It sits inside a dialog of ours so that the message
// gets a line of its own above the folders instead of the "Look in:" slot.
class DialogChooser final : public FolderChooser {
public:
    void choose(QWidget* parent, const Request& request, Done done) override {
        auto* dialog = new QDialog(parent);
        dialog->setObjectName(QStringLiteral("folderChooser"));
        dialog->setWindowTitle(request.title);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        auto* column = new QVBoxLayout(dialog);
        if (!request.message.isEmpty()) {
            auto* message = new QLabel(dialog);
            message->setObjectName(QStringLiteral("folderChooser.message"));
            message->setTextFormat(Qt::PlainText); // it quotes file names
            message->setText(request.message);
            message->setWordWrap(true);
            column->addWidget(message);
        }

        auto* files = new QFileDialog(dialog);
        // A dialog made with no window type becomes a window of its own; this makes it a part.
        files->setWindowFlags(Qt::Widget);
        files->setObjectName(QStringLiteral("folderChooser.files"));
        files->setOption(QFileDialog::DontUseNativeDialog);
        files->setOption(QFileDialog::ShowDirsOnly);
        files->setFileMode(QFileDialog::Directory);
        files->setProxyModel(new InterfaceDates(files));
        files->setAcceptMode(QFileDialog::AcceptOpen);
        files->setDirectory(startFolderOf(request));
        files->setSizeGripEnabled(false);
        if (!request.acceptLabel.isEmpty()) {
            files->setLabelText(QFileDialog::Accept, request.acceptLabel);
        }
        // The size, kind and date columns as wide as their headings and values (dates run
        // long in some languages); the names take the width that is left.
        if (auto* folders = files->findChild<QTreeView*>(QStringLiteral("treeView"))) {
            QHeaderView* header = folders->header();
            header->setStretchLastSection(false);
            header->setSectionResizeMode(QHeaderView::ResizeToContents);
            header->setSectionResizeMode(0, QHeaderView::Stretch);
        }
        if (request.multiple) {
            // The folder dialog picks one folder; its views pick several when told so.
            for (auto* view : files->findChildren<QListView*>()) {
                view->setSelectionMode(QAbstractItemView::ExtendedSelection);
            }
            for (auto* view : files->findChildren<QTreeView*>()) {
                view->setSelectionMode(QAbstractItemView::ExtendedSelection);
            }
        }
        column->addWidget(files, 1);
        files->show(); // a dialog starts hidden, even as a child

        auto answered = std::make_shared<bool>(false);
        QObject::connect(files, &QFileDialog::accepted, dialog, [files, done, answered] {
            *answered = true;
            done(files->selectedFiles());
        });
        QObject::connect(files, &QFileDialog::finished, dialog,
                         [dialog](int result) { dialog->done(result); });
        QObject::connect(dialog, &QDialog::finished, dialog,
                         [done, answered, owner = QPointer<QWidget>(parent)](int) {
                             if (!*answered) {
                                 *answered = true;
                                 done({});
                             }
                             // The window under it answers the keys again (a move's result
                             // sheet, the list the folders went to).
                             takeBackKeys(owner);
                         });
        dialog->setMinimumSize(Theme::kFolderChooserMinimum);
        dialog->resize(Theme::kFolderChooserSize);
        dialog->setWindowModality(Qt::WindowModal);
        dialog->open();
    }
};

std::shared_ptr<FolderChooser>& slot() {
    static std::shared_ptr<FolderChooser> chooser;
    return chooser;
}

} // namespace

FolderChooser& FolderChooser::current() {
    static DialogChooser dialog;
    return slot() ? *slot() : dialog;
}

void FolderChooser::setCurrent(std::shared_ptr<FolderChooser> chooser) {
    slot() = std::move(chooser);
}

QString FolderChooser::startFolderOf(const Request& request) {
    if (request.startFolders.isEmpty()) {
        return QDir::homePath();
    }
    for (const QString& folder : request.startFolders) {
        if (QFileInfo(folder).isDir()) {
            return folder;
        }
    }
    return QDir::rootPath();
}

} // namespace tarvik::views
