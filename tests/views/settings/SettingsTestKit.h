#pragma once
// Helpers of the settings screens' tests: a folder chooser that answers in place of the user,
// and finding widgets by name in the order they were made.

#include "views/look/FolderChooser.h"

#include <QLabel>
#include <QWidget>

#include <vector>

namespace tarvik::testing {

class FakeFolderChooser final : public views::FolderChooser {
public:
    explicit FakeFolderChooser(QStringList answer) : m_answer(std::move(answer)) {}

    void choose(QWidget*, const Request& request, Done done) override {
        requests.push_back(request);
        done(m_answer);
    }

    std::vector<Request> requests;

private:
    QStringList m_answer;
};

// The widgets of type T named name under root that are shown, in the order they were made.
template <typename T> std::vector<T*> visibleChildren(QWidget& root, const QString& name) {
    std::vector<T*> result;
    for (T* widget : root.findChildren<T*>(name)) {
        if (widget->isVisibleTo(&root)) {
            result.push_back(widget);
        }
    }
    return result;
}

template <typename T> QString textOf(QWidget& root, const QString& name) {
    const auto found = visibleChildren<T>(root, name);
    return found.empty() ? QStringLiteral("<none>") : found.front()->text();
}

} // namespace tarvik::testing
