// tarvik_screenshot_tour [FOLDER [GROUP...]]: renders every group of shots (or the named ones)
// into FOLDER ("screens" by default). QT_SCALE_FACTOR=2 renders them at twice the pixels;
// TARVIK_TOUR_LANGUAGE=de (any offered language) renders them in that language.

#include "../ViewsTestKit.h"
#include "Tour.h"

#include "app/InterfaceLanguage.h"

#include <cstdio>

int main(int argc, char* argv[]) {
    QApplication& application = tarvik::testing::widgetApplication();
    if (const QByteArray language = qgetenv("TARVIK_TOUR_LANGUAGE"); !language.isEmpty()) {
        tarvik::app::InterfaceLanguage::install(language.toStdString(), application);
    }
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screens");
    QStringList wanted;
    for (int i = 2; i < argc; ++i) {
        wanted.append(QString::fromLocal8Bit(argv[i]));
    }
    tarvik::tour::Tour tour(folder);
    for (const auto& [group, shot] : tarvik::tour::groups()) {
        if (!wanted.isEmpty() && !wanted.contains(group)) {
            continue;
        }
        shot(tour);
    }
    std::printf("tour: %d pictures in %s\n", tour.saved(), qPrintable(folder));
    return tour.saved() > 0 ? 0 : 1;
}
