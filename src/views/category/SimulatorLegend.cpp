/*
 * Builds the legend card on the simulators screen: one icon-and-text row for a simulator device,
 * one for a simulator runtime, and a smaller closing note. Card supplies the padded vertical
 * content layout (14 here), and each item is added to it in order. The anonymous row helper builds
 * both rows the same way, so the two rows line up.
 */
#include "views/category/SimulatorLegend.h"

#include "views/look/Icons.h"
#include "views/look/Texts.h"
#include "views/look/Theme.h"

#include <QHBoxLayout>
#include <QLabel>

namespace tarvik::views {
namespace {

// Builds a parent-owned row. The icon sits in a fixed 22-wide column, and the body takes the rest
// of the width and wraps. The icon is top-aligned so it stays beside the first line when the body
// spans several lines.
QWidget* row(const QString& symbol, const QString& title, const QString& description,
             QWidget* parent) {
    auto* widget = new QWidget(parent);
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto* icon = new QLabel(widget);
    icon->setFixedWidth(22);
    icon->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // The pixmap is made at the widget's device pixel ratio, so the 17-pixel symbol stays sharp on
    // high-density screens inside its 22-pixel column.
    icon->setPixmap(Icons::pixmap(symbol, Theme::accent(), 17, widget->devicePixelRatioF()));
    // Our own texts in two weights; escaped all the same.
    auto* body = new QLabel(widget);
    body->setTextFormat(Qt::RichText);
    body->setWordWrap(true);
    body->setFont(Theme::font(13));
    // Only the title and the em dash get weight 600, so a row reads "Device — One virtual iPhone…"
    // with a bold lead-in.
    body->setText(QStringLiteral("<span style=\"font-weight:600\">%1 \u2014 </span>%2")
                      .arg(title.toHtmlEscaped(), description.toHtmlEscaped()));
    layout->addWidget(icon, 0, Qt::AlignTop);
    // Stretch 1 gives the body all the width the fixed icon column leaves, and word wrap breaks
    // lines against that width.
    layout->addWidget(body, 1);
    return widget;
}

} // namespace

SimulatorLegend::SimulatorLegend(QWidget* parent) : Card(14, parent) {
    setObjectName(QStringLiteral("category.simulatorLegend"));
    contentLayout()->setSpacing(10);
    contentLayout()->addWidget(row(
        QStringLiteral("iphone"), text("Device", "Simulator legend: title of the device row"),
        text("One virtual iPhone or iPad with its apps and data. Removing it keeps its iOS; a new "
             "one is created in seconds (agents and Xcode do it themselves).",
             "Simulator legend: what a simulator device is"),
        this));
    contentLayout()->addWidget(row(
        QStringLiteral("square.stack.3d.down.right"),
        text("Runtime", "Simulator legend: title of the runtime row"),
        text("An iOS version itself, shared by its devices. Removing it stops those devices until "
             "you download that iOS again (several GB).",
             "Simulator legend: what a simulator runtime is"),
        this));
    // The note goes in last, below both rows, and uses a smaller size and a secondary colour so it
    // reads as an aside to them.
    auto* note = plainLabel(text("Xcode removes both for good, they don't go to the Trash. "
                                 "Running simulators can't be removed.",
                                 "Simulator legend: the closing note"),
                            this);
    note->setFont(Theme::font(12));
    note->setWordWrap(true);
    // QLabel draws its text in the WindowText role, so the secondary colour has to be set in that
    // role of the label's palette.
    QPalette palette = note->palette();
    palette.setColor(QPalette::WindowText, Theme::secondaryText());
    note->setPalette(palette);
    contentLayout()->addWidget(note);
}

} // namespace tarvik::views
