/*
 * Supports the view tests with a single offscreen application carrying the theme, a reset to
 * English texts and a US locale, and checks run on a laid-out widget tree. The checks find
 * children that reach past their parent's right edge, labels and buttons whose text does not fit,
 * and the lines a label would draw. settleLayouts pumps events until geometries stop changing, so
 * it belongs before the geometry checks. widgetApplication has to run before any widget exists,
 * and the other helpers rely on it. desktopClick and desktopKey deliver input through the window
 * system and then let queued events run.
 */
#include "ViewsTestKit.h"

#include "../app/AppTestKit.h"

#include "app/InterfaceLanguage.h"
#include "model/Text.h"
#include "views/look/Buttons.h"
#include "views/look/Theme.h"

#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTextLayout>
#include <QWindow>

#include <algorithm>
#include <cstdlib>

namespace tarvik::testing {

QApplication& widgetApplication() {
    // Built once on first use and kept for the whole process, since every widget test needs the
    // same application.
    static QApplication* application = [] {
        // The platform has to be chosen before the application is constructed; a platform the
        // caller already set is kept.
        if (!std::getenv("QT_QPA_PLATFORM")) {
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        }
        // Static because the application keeps referring to argc and argv for as long as it
        // exists.
        static int argc = 1;
        static char name[] = "views_test";
        static char* argv[] = {name, nullptr};
        auto* created = new QApplication(argc, argv);
        views::Theme::install(*created);
        return created;
    }();
    return *application;
}

void restoreEnglish() {
    // Resets everything a test may have switched: the interface language, the default locale and
    // display typesetting, so later tests compare against English texts.
    app::InterfaceLanguage::install("en", widgetApplication());
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    model::Text::setDisplayTypesetting(false);
}

void settleLayouts(QWidget& root) {
    const auto geometries = [&root] {
        QList<QRect> all{root.geometry()};
        for (const QWidget* widget : root.findChildren<QWidget*>()) {
            // Hidden widgets count as empty rectangles, so a widget shown or hidden since the last
            // round also counts as a change.
            all.append(widget->isVisible() ? widget->geometry() : QRect());
        }
        return all;
    };
    QList<QRect> before;
    // A bound only against a layout that never comes to rest.
    for (int round = 0; round < 200; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QList<QRect> now = geometries();
        // The first round never matches, since the empty starting list lacks even the root's
        // rectangle, so at least two rounds run.
        if (now == before) {
            return;
        }
        before = std::move(now);
    }
}

QStringList widerThanTheirParents(QWidget& root) {
    QStringList found;
    for (QWidget* widget : root.findChildren<QWidget*>()) {
        QWidget* parent = widget->parentWidget();
        if (widget->isWindow() || !widget->isVisibleTo(&root) || !parent ||
            !parent->isVisibleTo(&root)) {
            continue;
        }
        // A child's geometry is in its parent's coordinates, so it is compared with the parent's
        // own rect.
        if (widget->geometry().right() > parent->rect().right()) {
            // Unnamed containers are told by the nearest named widget they lie in.
            const QWidget* named = parent;
            while (named && named->objectName().isEmpty()) {
                named = named->parentWidget();
            }
            found << QStringLiteral("%1 (%2) in %3: %4 / %5")
                         .arg(widget->objectName(),
                              QString::fromUtf8(widget->metaObject()->className()),
                              named ? named->objectName() : QString())
                         .arg(widget->geometry().right() + 1)
                         .arg(parent->width());
        }
    }
    return found;
}

QStringList drawnLines(const QLabel& label) {
    QString text = label.text();
    // A line separator makes the layout break where the text has a newline, as the label does.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(text, label.font());
    QTextOption option;
    option.setWrapMode(label.wordWrap() ? QTextOption::WordWrap : QTextOption::NoWrap);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // Each line gets the label's content width, so a wrapping label breaks where the label
        // would.
        line.setLineWidth(label.contentsRect().width());
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

QStringList cutTexts(QWidget& root) {
    QStringList cut;
    for (QLabel* label : root.findChildren<QLabel*>()) {
        // Rich text is skipped, since measuring the raw markup would not match what is drawn.
        if (!label->isVisibleTo(&root) || label->text().isEmpty() ||
            label->textFormat() == Qt::RichText) {
            continue;
        }
        const QRect room = label->contentsRect();
        // A wrapped label's lines, a word too long for a line included, stay inside it; so do
        // the lines of one that breaks only where its text does.
        const auto widestLine = [&] {
            int widest = 0;
            for (const QString& line : label->text().split(QLatin1Char('\n'))) {
                widest = std::max(widest, label->fontMetrics().horizontalAdvance(line));
            }
            return widest;
        };
        const bool fits =
            label->wordWrap()
                ? label->heightForWidth(label->width()) <= label->height() &&
                      label->fontMetrics()
                              .boundingRect(QRect(0, 0, room.width(), 100'000), Qt::TextWordWrap,
                                            label->text())
                              .width() <= room.width()
                : widestLine() <= room.width() &&
                      (!label->text().contains(QLatin1Char('\n')) ||
                       label->fontMetrics().lineSpacing() *
                               static_cast<int>(label->text().count(QLatin1Char('\n')) + 1) <=
                           room.height());
        if (!fits) {
            cut << QStringLiteral("QLabel %1: %2").arg(label->objectName(), label->text());
        }
    }
    for (QPushButton* button : root.findChildren<QPushButton*>()) {
        if (!button->isVisibleTo(&root) || button->text().isEmpty()) {
            continue;
        }
        // Only plain QPushButtons, not subclasses, are checked this way: the text plus 8 pixels on
        // each side must fit the width.
        if (button->metaObject() == &QPushButton::staticMetaObject) {
            const int label = button->fontMetrics().horizontalAdvance(button->text());
            if (label + 2 * 8 > button->width()) {
                cut << QStringLiteral("QPushButton %1: %2")
                           .arg(button->objectName(), button->text());
            }
            continue;
        }
        // The application's painted buttons: narrower than their label, the primary and
        // secondary ones shorten it with an ellipsis, and then have to show it whole as their
        // tooltip; a link button never shortens.
        const bool shortens = qobject_cast<views::PrimaryButton*>(button) != nullptr ||
                              qobject_cast<views::SecondaryButton*>(button) != nullptr;
        // A painted button narrower than its size hint is cut unless it shortens its label and its
        // tooltip holds the whole text, HTML-escaped.
        if (button->width() < button->sizeHint().width() &&
            (!shortens || !button->toolTip().contains(button->text().toHtmlEscaped()))) {
            cut << QStringLiteral("%1 %2: %3")
                       .arg(QString::fromUtf8(button->metaObject()->className()),
                            button->objectName(), button->text());
        }
    }
    return cut;
}

void desktopClick(QWidget& window, QPoint point) {
    // The window is activated first so it takes the click, and posted events are flushed so the
    // click's effects are in place before the test looks.
    window.activateWindow();
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, point);
    flushPostedEvents();
}

void desktopKey(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    // The key goes to the window that has focus; with none, nothing is sent.
    if (QWindow* active = QGuiApplication::focusWindow()) {
        QTest::keyClick(active, key, modifiers);
    }
}

} // namespace tarvik::testing
