// The shared look on one sheet of paper: buttons in their states, banners, cards, badges.

#include "Tour.h"

#include "views/category/SafetyLook.h"
#include "views/look/BrandMark.h"
#include "views/look/Buttons.h"
#include "views/look/Card.h"
#include "views/look/ElidedLabel.h"
#include "views/look/NoteBanner.h"
#include "views/look/Spinner.h"
#include "views/look/Texts.h"
#include "views/look/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace tarvik::views {
namespace {

// Lays the widgets out side by side, 12 pixels apart. The stretch at the end keeps them at their
// natural widths on the left.
QWidget* row(QWidget* parent, std::initializer_list<QWidget*> widgets) {
    auto* line = new QWidget(parent);
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    for (QWidget* widget : widgets) {
        layout->addWidget(widget);
    }
    layout->addStretch();
    return line;
}

// The safety badge exactly as an item row paints it.
class SafetyBadgeShot final : public QWidget {
public:
    // The widget's fixed size is the badge size for this safety, so it holds exactly one badge.
    SafetyBadgeShot(model::Safety safety, QWidget* parent) : QWidget(parent), m_safety(safety) {
        setFixedSize(SafetyLook::badgeSize(safety));
    }

protected:
    // Paints through the same SafetyLook::paintBadge call as the rows, into the whole widget,
    // antialiased.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        SafetyLook::paintBadge(painter, rect(), m_safety);
    }

private:
    model::Safety m_safety;
};

} // namespace
} // namespace tarvik::views

// A single page holding the shared widgets in their states, saved as one shot.
TARVIK_TOUR(look) {
    using namespace tarvik::views;
    QWidget page;
    page.setAutoFillBackground(true);
    auto* column = new QVBoxLayout(&page);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(16);

    // A disabled button, so the sheet shows the disabled state beside the enabled ones.
    auto* disabled = new PrimaryButton(QStringLiteral("Clean…"), &page);
    disabled->setEnabled(false);
    auto* scan = new PrimaryButton(QStringLiteral("Scan"), &page);
    scan->setSymbol(QStringLiteral("magnifyingglass"));
    column->addWidget(row(&page, {new BrandMark(44, &page), scan,
                                  new PrimaryButton(QStringLiteral("Move to Trash"), &page),
                                  new PrimaryButton(QStringLiteral("Clean…"), &page, true),
                                  disabled, new SecondaryButton(QStringLiteral("Cancel"), &page),
                                  new LinkButton(QStringLiteral("Show All"), &page)}));
    // Spinners in all three sizes, then one safety badge for each of the three labels.
    column->addWidget(row(&page, {new Spinner(Spinner::Size::mini, &page),
                                  new Spinner(Spinner::Size::small, &page),
                                  new Spinner(Spinner::Size::large, &page),
                                  new SafetyBadgeShot(tarvik::model::Safety::safe, &page),
                                  new SafetyBadgeShot(tarvik::model::Safety::askAI, &page),
                                  new SafetyBadgeShot(tarvik::model::Safety::risky, &page)}));
    column->addWidget(new NoteBanner(
        QStringLiteral("Without Full Disk Access, app containers, Mail, Messages and Safari data "
                       "aren't measured and fall under System Data."),
        NoteBanner::Tone::info, &page));
    column->addWidget(new NoteBanner(QStringLiteral("3 items are risky to remove."),
                                     NoteBanner::Tone::warning, &page));
    // The markup in this text checks that the danger banner shows tags as plain characters, as its
    // wording says.
    column->addWidget(new NoteBanner(QStringLiteral("<b>x</b> & plain text stays plain"),
                                     NoteBanner::Tone::danger, &page));
    auto* card = new Card(20, &page);
    auto* title = plainLabel(QStringLiteral("A card"), card);
    title->setFont(Theme::font(15, QFont::DemiBold));
    card->contentLayout()->addWidget(title);
    // The path is far longer than the card, so the shot shows it elided.
    auto* path = new ElidedLabel(
        QStringLiteral("~/Projects/very/long/path/that/does/not/fit/into/the/card/at/all/"
                       "node_modules"),
        card);
    path->setColour(Theme::secondaryText());
    card->contentLayout()->addWidget(path);
    column->addWidget(card);
    column->addStretch();
    // Saved at 820 by 520.
    tour.save(page, QStringLiteral("look"), QSize(820, 520));
}
