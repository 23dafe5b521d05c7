/*
 * Collects the tour's groups in one registry that static Registration objects fill before main
 * runs, and saves widgets as PNG files. Tour::save sizes and shows a widget, then waits for it to
 * be exposed, for events, for layouts and for its running animations. It then grabs it into
 * FOLDER/NAME.png and counts only the files that were written; main's exit code depends on that
 * count.
 */
#include "Tour.h"

#include "../ViewsTestKit.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTest>

#include <algorithm>
#include <cstdio>

namespace tarvik::tour {
namespace {

// A function-local static is built on first use, so Registration objects in other files can add to
// it during static initialization.
std::vector<std::pair<QString, Shot>>& registry() {
    static std::vector<std::pair<QString, Shot>> shots;
    return shots;
}

} // namespace

Registration::Registration(const char* group, Shot shot) {
    registry().emplace_back(QString::fromLatin1(group), std::move(shot));
}

const std::vector<std::pair<QString, Shot>>& groups() {
    return registry();
}

Tour::Tour(QString folder) : m_folder(std::move(folder)) {
    // mkpath also creates parent folders. Its result is not checked, so a folder that cannot be
    // made shows up later as failed saves.
    QDir().mkpath(m_folder);
}

void Tour::settle(int ms) {
    QTest::qWait(ms);
}

void Tour::save(QWidget& widget, const QString& name, QSize size) {
    // With an empty size, a widget that is already visible keeps its current size, and a hidden
    // one gets its size hint.
    if (!size.isEmpty()) {
        widget.resize(size);
    } else if (!widget.isVisible()) {
        widget.resize(widget.sizeHint());
    }
    widget.show();
    static_cast<void>(QTest::qWaitForWindowExposed(&widget, 2000));
    settle();
    testing::settleLayouts(widget);
    // Moving parts come to rest first (a shot of one held halfway keeps it there).
    static_cast<void>(QTest::qWaitFor([&] {
        const auto animations = widget.findChildren<QAbstractAnimation*>();
        return std::none_of(animations.begin(), animations.end(), [](QAbstractAnimation* motion) {
            return motion->state() == QAbstractAnimation::Running;
        });
    }));
    const QString path = QDir(m_folder).filePath(name + QStringLiteral(".png"));
    // A failed write is reported on stderr and left out of saved(), which is what main's exit code
    // depends on.
    if (!widget.grab().save(path)) {
        std::fprintf(stderr, "tour: could not save %s\n", qPrintable(path));
        return;
    }
    ++m_saved;
    std::printf("%s\n", qPrintable(path));
}

} // namespace tarvik::tour
