#include "views/look/FolderChooser.h"

#include <QDir>
#include <QFileDialog>
#include <QListView>
#include <QTreeView>

#include <utility>

namespace tarvik::views {
namespace {

// Qt's own dialog, not the desktop's: it is window-modal on every desktop, takes our accept
// label, and can pick several folders.
class DialogChooser final : public FolderChooser {
public:
    void choose(QWidget* parent, const Request& request, Done done) override {
        auto* dialog = new QFileDialog(parent, request.title);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        dialog->setOption(QFileDialog::ShowDirsOnly);
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setDirectory(request.startFolder.isEmpty() ? QDir::homePath()
                                                           : request.startFolder);
        if (!request.acceptLabel.isEmpty()) {
            dialog->setLabelText(QFileDialog::Accept, request.acceptLabel);
        }
        if (!request.message.isEmpty()) {
            dialog->setLabelText(QFileDialog::LookIn, request.message);
        }
        if (request.multiple) {
            // The folder dialog picks one folder; its views pick several when told so.
            for (auto* view : dialog->findChildren<QListView*>()) {
                view->setSelectionMode(QAbstractItemView::ExtendedSelection);
            }
            for (auto* view : dialog->findChildren<QTreeView*>()) {
                view->setSelectionMode(QAbstractItemView::ExtendedSelection);
            }
        }
        auto answered = std::make_shared<bool>(false);
        QObject::connect(dialog, &QFileDialog::accepted, dialog, [dialog, done, answered] {
            *answered = true;
            done(dialog->selectedFiles());
        });
        QObject::connect(dialog, &QFileDialog::finished, dialog, [done, answered](int) {
            if (!*answered) {
                *answered = true;
                done({});
            }
        });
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

} // namespace tarvik::views
