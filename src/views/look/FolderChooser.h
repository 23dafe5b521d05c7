#pragma once
// Choosing folders with the user: Qt's own folder dialog (window-modal) in the application, a
// fake in tests. Screens ask through current(), so a test can answer in place of the user.

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QWidget;

namespace tarvik::views {

class FolderChooser {
public:
    struct Request {
        QString title;
        QString message;     // a line of its own above the folders, plain text; empty: none
        QString acceptLabel; // the button that chooses ("Add to Safe List", "Move Here")
        // The first of these that exists; "/" when none does; an empty list: the home folder.
        QStringList startFolders;
        bool multiple = false;
    };
    // Called once with the chosen folders (absolute paths), or an empty list when cancelled.
    using Done = std::function<void(const QStringList& folders)>;

    virtual ~FolderChooser() = default;
    virtual void choose(QWidget* parent, const Request& request, Done done) = 0;

    // The chooser screens use; the dialog unless a test set another.
    static FolderChooser& current();
    // Null puts the dialog back.
    static void setCurrent(std::shared_ptr<FolderChooser> chooser);

    // Where the dialog opens for a request.
    static QString startFolderOf(const Request& request);
};

} // namespace tarvik::views
