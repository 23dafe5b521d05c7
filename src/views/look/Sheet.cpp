#include "views/look/Sheet.h"

#include "views/look/SheetLayer.h"
#include "views/look/Theme.h"

#include <QCloseEvent>
#include <QPainter>
#include <QPen>

#include <utility>

namespace tarvik::views {

Sheet::Sheet(QWidget* parent) : QDialog(parent) {
    setAttribute(Qt::WA_DeleteOnClose);
    // Opened without a window to be drawn in: it closes (when allowed) but is never minimized
    // or maximized on its own.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
}

void Sheet::open() {
    SheetLayer::present(this);
}

void Sheet::setCanDismiss(std::function<bool()> canDismiss) {
    m_canDismiss = std::move(canDismiss);
}

void Sheet::addDismissRule(std::function<bool()> rule) {
    m_canDismiss = [before = std::move(m_canDismiss), rule = std::move(rule)] {
        return (!before || before()) && rule();
    };
}

bool Sheet::canDismiss() const {
    return !m_canDismiss || m_canDismiss();
}

void Sheet::dismiss() {
    m_dismissing = true;
    done(QDialog::Accepted);
}

void Sheet::reject() {
    if (!m_dismissing && !canDismiss()) {
        return;
    }
    QDialog::reject();
}

void Sheet::closeEvent(QCloseEvent* event) {
    if (!m_dismissing && !canDismiss()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void Sheet::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::background());
    // Its own edge, so it reads as a sheet over the window where no frame is drawn around it.
    painter.setPen(QPen(edgeColour(), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

QColor Sheet::edgeColour() {
    return Theme::faded(Theme::text(), 0.22);
}

} // namespace tarvik::views
