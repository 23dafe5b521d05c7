#include "views/look/SheetLayer.h"

#include "views/look/Shadow.h"
#include "views/look/Theme.h"

#include <QApplication>
#include <QDialog>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include <algorithm>

namespace tarvik::views {

namespace {

// A focus chain is a ring over the window's widgets; this only ends a walk over a broken one.
constexpr int kFocusChainLimit = 100'000;

const ShadowLook kSheetShadow{QColor(0, 0, 0, 60), 24, QPointF(0, 8)};

// The dimmed content behind the dialog: it takes every click, and a click gives the focus back.
class Backdrop final : public QWidget {
public:
    explicit Backdrop(SheetLayer* layer) : QWidget(layer), m_layer(layer) {
        setObjectName(QStringLiteral("sheetLayer.backdrop"));
    }

protected:
    bool event(QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            m_layer->focusDialog();
            event->accept();
            return true;
        case QEvent::ShortcutOverride:
            // A key pressed in the dialog is the dialog's: the window's shortcuts (Return for
            // the dashboard's Scan, the menu commands) wait until it has gone.
            event->accept();
            return true;
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
        case QEvent::ContextMenu:
            // Not handed on to the host, whose own handlers belong to what is behind.
            event->accept();
            return true;
        default:
            return QWidget::event(event);
        }
    }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(rect(), Theme::sheetDim());
        if (const QDialog* dialog = m_layer->dialog(); dialog && dialog->isVisible()) {
            paintShadow(painter, QRectF(dialog->geometry()), 0, kSheetShadow);
        }
    }

private:
    SheetLayer* m_layer;
};

// What a dialog shown with parent covers: the dialog shown in a layer that parent lies in, else
// parent's window, menu bar included (its commands wait, as their shortcuts do).
QWidget* hostFor(QWidget* parent) {
    for (QWidget* widget = parent; widget; widget = widget->parentWidget()) {
        if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && SheetLayer::of(dialog)) {
            return dialog;
        }
        if (widget->isWindow()) {
            return widget;
        }
    }
    return nullptr;
}

bool takesTab(const QWidget& widget) {
    return (widget.focusPolicy() & Qt::TabFocus) == Qt::TabFocus && widget.isEnabled() &&
           widget.isVisible();
}

} // namespace

void SheetLayer::present(QDialog* dialog) {
    QWidget* owner = dialog->parentWidget();
    QWidget* host = hostFor(owner);
    if (!host) {
        dialog->QDialog::open();
        return;
    }
    auto* layer = new SheetLayer(host, dialog);
    if (owner != host) {
        // Drawn over the host but asked for by a widget inside it (a screen): it goes with that
        // widget, as its child would.
        connect(owner, &QObject::destroyed, dialog, [dialog] { delete dialog; });
    }
    layer->place();
    layer->show();
    layer->raise();
    // The layer gives the focus below; a dialog shown normally would hand it to its window's
    // focus widget, which lies behind.
    dialog->setAttribute(Qt::WA_ShowWithoutActivating);
    dialog->show();
    layer->focusDialog();
}

SheetLayer* SheetLayer::of(const QWidget* dialog) {
    for (QWidget* above = dialog ? dialog->parentWidget() : nullptr; above;
         above = above->parentWidget()) {
        if (auto* layer = qobject_cast<SheetLayer*>(above)) {
            return layer->m_dialog == dialog ? layer : nullptr;
        }
    }
    return nullptr;
}

SheetLayer::SheetLayer(QWidget* host, QDialog* dialog)
    : QScrollArea(host), m_host(host), m_dialog(dialog), m_backdrop(new Backdrop(this)) {
    setObjectName(QStringLiteral("sheetLayer"));
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setWidgetResizable(true);
    setWidget(m_backdrop);
    // setWidget() makes it fill its background: the window has to show through the dim.
    m_backdrop->setAutoFillBackground(false);
    if (QWidget* focus = QApplication::focusWidget(); focus && focus->window() == host->window()) {
        m_focusBefore = focus;
    }
    dialog->setParent(m_backdrop, Qt::Widget);
    // A window paints its own background; as a child it has to be told.
    dialog->setAutoFillBackground(true);
    dialog->installEventFilter(this);
    m_backdrop->installEventFilter(this);
    host->installEventFilter(this);
    connect(dialog, &QObject::destroyed, this, &QObject::deleteLater);
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* now) { onFocusChanged(now); });
}

QDialog* SheetLayer::dialog() const {
    return qobject_cast<QDialog*>(m_dialog.data());
}

void SheetLayer::focusDialog() {
    if (!m_dialog || !m_dialog->isVisible()) {
        return;
    }
    // The dialog itself holds the focus only while a state change builds its widgets.
    QWidget* target = m_dialog->focusWidget();
    if (!target || target == m_dialog || !m_dialog->isAncestorOf(target) || !target->isVisible() ||
        !target->isEnabled()) {
        target = defaultButton();
    }
    for (QWidget* candidate = m_dialog; !target;) {
        candidate = candidate->nextInFocusChain();
        if (!candidate || candidate == m_dialog) {
            target = m_dialog;
        } else if (m_dialog->isAncestorOf(candidate) && takesTab(*candidate)) {
            target = candidate;
        }
    }
    target->setFocus(Qt::OtherFocusReason);
}

QPushButton* SheetLayer::defaultButton() const {
    if (!m_dialog) {
        return nullptr;
    }
    for (QPushButton* button : m_dialog->findChildren<QPushButton*>()) {
        if (button->isDefault() && takesTab(*button)) {
            return button;
        }
    }
    return nullptr;
}

bool SheetLayer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_host && event->type() == QEvent::Resize) {
        place();
    } else if (watched == m_host && event->type() == QEvent::WindowActivate) {
        // Before the window hands its keys to a widget: a state built while it was inactive
        // (a move that ended under the folder chooser) never moved the focus to its default
        // button, and the window would give it to the first widget in Tab order instead.
        keepFocus();
    } else if (watched == m_backdrop &&
               (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) {
        // LayoutRequest: the dialog's size hint changed (another phase, longer texts).
        place();
    } else if (watched == m_dialog) {
        switch (event->type()) {
        case QEvent::Resize:
            place();
            break;
        case QEvent::LayoutRequest:
            // Its content changed: another state may have replaced the widget with the focus.
            keepFocusLater();
            break;
        case QEvent::Show:
            // Shown again after it closed; not each time its window shows.
            if (m_dialog->isHidden() || !isHidden()) {
                break;
            }
            show();
            raise();
            place();
            break;
        case QEvent::Hide:
            // Only when the dialog itself closes, not when its window hides.
            if (!m_dialog->isHidden()) {
                break;
            }
            hide();
            if (m_focusBefore && m_focusBefore->isVisible() && m_focusBefore->isEnabled()) {
                m_focusBefore->setFocus(Qt::OtherFocusReason);
            }
            break;
        default:
            break;
        }
    }
    return QScrollArea::eventFilter(watched, event);
}

void SheetLayer::place() {
    if (!m_host || !m_dialog) {
        return;
    }
    if (geometry() != m_host->rect()) {
        setGeometry(m_host->rect());
    }
    const int margin = Theme::kSheetMargin;
    const QSize room = maximumViewportSize();
    const QSize hint = m_dialog->sizeHint().expandedTo(m_dialog->minimumSizeHint());
    const int width = std::clamp(std::min(hint.width(), room.width() - 2 * margin),
                                 m_dialog->minimumWidth(), m_dialog->maximumWidth());
    const int wanted = m_dialog->hasHeightForWidth() ? m_dialog->heightForWidth(width) : -1;
    const int height = std::clamp(wanted > 0 ? std::max(wanted, hint.height()) : hint.height(),
                                  m_dialog->minimumHeight(), m_dialog->maximumHeight());
    // Taller or wider than the room: the backdrop grows and the layer scrolls.
    const QSize needed(width + 2 * margin, height + 2 * margin);
    if (m_backdrop->minimumSize() != needed) {
        m_backdrop->setMinimumSize(needed);
    }
    const QSize space = m_backdrop->size().expandedTo(needed);
    // Centred across, a third of the free height above it: near the top, like a sheet.
    const QRect shown((space.width() - width) / 2, std::max(margin, (space.height() - height) / 3),
                      width, height);
    if (m_dialog->geometry() != shown) {
        m_dialog->setGeometry(shown);
        m_backdrop->update();
    }
}

bool SheetLayer::isTopmost() const {
    if (!m_dialog) {
        return false;
    }
    for (SheetLayer* inner : m_dialog->findChildren<SheetLayer*>()) {
        if (inner->isVisible()) {
            return false; // an alert over this dialog
        }
    }
    // No layer raised above this one, or above the one this layer's dialog sits in.
    for (const QWidget* widget = this; widget; widget = widget->parentWidget()) {
        const auto* layer = qobject_cast<const SheetLayer*>(widget);
        if (!layer || !layer->parentWidget()) {
            continue;
        }
        const QObjectList& siblings = layer->parentWidget()->children();
        for (qsizetype index = siblings.indexOf(const_cast<SheetLayer*>(layer)) + 1;
             index < siblings.size(); ++index) {
            if (auto* other = qobject_cast<SheetLayer*>(siblings.at(index));
                other && other->isVisible()) {
                return false;
            }
        }
    }
    return true;
}

void SheetLayer::keepFocusLater() {
    if (m_focusCheckPending) {
        return;
    }
    m_focusCheckPending = true;
    QMetaObject::invokeMethod(this, &SheetLayer::keepFocus, Qt::QueuedConnection);
}

void SheetLayer::keepFocus() {
    m_focusCheckPending = false;
    if (!m_dialog || !isVisible() || !m_dialog->isVisible() || !isTopmost()) {
        return;
    }
    // The window's focus widget, also while another window is active: it gets the keys again
    // when this window does.
    const QWidget* focus = window()->focusWidget();
    if (focus && focus != m_dialog && m_dialog->isAncestorOf(focus) && focus->isVisible() &&
        focus->isEnabled()) {
        return;
    }
    focusDialog();
}

void SheetLayer::onFocusChanged(QWidget* now) {
    if (!now) {
        // The widget with the focus went (deleted with the state it belonged to): the keys
        // would go to the window behind until something is clicked.
        keepFocusLater();
        return;
    }
    // Focus moved from code to a widget behind (a screen focusing its field) comes back.
    if (!m_dialog || !isVisible() || !m_dialog->isVisible() || now == m_dialog ||
        m_dialog->isAncestorOf(now) || now->window() != window() || !isTopmost()) {
        return;
    }
    focusDialog();
}

bool SheetLayer::focusNextPrevChild(bool next) {
    if (!m_dialog || !m_dialog->isVisible()) {
        return QScrollArea::focusNextPrevChild(next);
    }
    QWidget* start = QApplication::focusWidget();
    if (start && m_dialog->isAncestorOf(start) && !start->isVisible()) {
        // Not Tab: Qt hands the focus on from a widget being hidden, as when the dialog changes
        // to another state. The dialog holds it (Return and Escape still reach it) until the new
        // state's widgets are there; then its default button takes it.
        if (QPushButton* button = defaultButton()) {
            button->setFocus(Qt::OtherFocusReason);
        } else {
            m_dialog->setFocus(Qt::OtherFocusReason);
        }
        keepFocusLater();
        return true;
    }
    // Tab goes round the dialog's own widgets, never to those behind.
    if (!start || !m_dialog->isAncestorOf(start)) {
        start = m_dialog;
    }
    QWidget* candidate = start;
    for (int step = 0; step < kFocusChainLimit; ++step) {
        candidate = next ? candidate->nextInFocusChain() : candidate->previousInFocusChain();
        if (!candidate || candidate == start) {
            break;
        }
        if (m_dialog->isAncestorOf(candidate) && takesTab(*candidate)) {
            candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            ensureWidgetVisible(candidate);
            return true;
        }
    }
    return true;
}

} // namespace tarvik::views
