#pragma once
// The safe list: the items and folders the user put on it, newest item first, each with its
// details, a button that shows it in the file manager while it exists, and "Remove from List".
// Folders are added here too. Everything shown is read from the settings store and redrawn on
// each of its changes; the screen keeps nothing of its own.

#include "app/AppModel.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QLabel;
class QVBoxLayout;

namespace tarvik::views {

class Card;

class SafeListView : public QWidget {
    Q_OBJECT
public:
    explicit SafeListView(app::AppModel& model, QWidget* parent = nullptr);

    // The values of one row: a safe item by its id, or a safe folder.
    struct Row {
        QString icon;
        QString title;
        QString detail;
        std::optional<std::string> path; // the full path the reveal button shows
    };
    Row itemRow(const std::string& id) const;
    Row folderRow(const std::string& folder) const;

private:
    void refresh();
    void addFolder();
    void fill(Card* card, QVBoxLayout* rows, const QString& empty,
              const std::vector<std::pair<Row, std::function<void()>>>& entries,
              const QString& namePrefix);
    QWidget* row(const Row& values, std::function<void()> remove, QWidget* parent);

    app::AppModel& m_model;
    QLabel* m_counts;
    Card* m_items;
    Card* m_folders;
};

} // namespace tarvik::views
