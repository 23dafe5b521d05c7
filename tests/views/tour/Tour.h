#pragma once
// The screenshot tour: renders the application's windows, screens and sheets in fixed states to
// PNG files for people to look at (nothing compares them). Each group of shots registers
// itself with TARVIK_TOUR(name) in its own file.

#include <QString>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

namespace tarvik::tour {

class Tour {
public:
    explicit Tour(QString folder);

    // Shows widget at size (its size hint when empty), lets it lay out and paint, and saves it
    // as NAME.png; the widget stays shown.
    void save(QWidget& widget, const QString& name, QSize size = {});
    // Processes events for about ms (spinners, timers, queued results).
    static void settle(int ms = 150);

    int saved() const { return m_saved; }

private:
    QString m_folder;
    int m_saved = 0;
};

using Shot = std::function<void(Tour&)>;

struct Registration {
    Registration(const char* group, Shot shot);
};

const std::vector<std::pair<QString, Shot>>& groups();

} // namespace tarvik::tour

#define TARVIK_TOUR(group)                                                                         \
    static void tarvikTour_##group(::tarvik::tour::Tour& tour);                                    \
    static const ::tarvik::tour::Registration tarvikTourRegistration_##group(#group,               \
                                                                             tarvikTour_##group);  \
    static void tarvikTour_##group(::tarvik::tour::Tour& tour)
