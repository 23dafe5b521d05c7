/*
 * Keeps a bottom bar in step with the model: the rolling size and the count of ticked items, a
 * spinner and label while a scan is busy, and a Clean… button. Five model signals all lead to
 * refresh, which rewrites every part and decides the button's state through canClean. Both the
 * button and an application-wide key filter lead to clean, which checks canClean again before
 * asking the model to prepare a cleanup.
 */
#include "views/shell/SelectionBar.h"

#include "app/AppModel.h"
#include "views/look/Buttons.h"
#include "views/look/RollingLabel.h"
#include "views/look/Spinner.h"
#include "views/look/Texts.h"
#include "views/look/Theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace tarvik::views {

SelectionBar::SelectionBar(app::AppModel& model, QWidget* parent)
    : QWidget(parent), m_model(model), m_size(new RollingLabel(this)),
      m_count(plainLabel({}, this)), m_spinner(new Spinner(Spinner::Size::small, this)),
      m_scanning(plainLabel(text("Scanning…", "Selection bar, while a scan runs"), this)),
      m_clean(new PrimaryButton(text("Clean…", "Button that opens the cleanup sheet"), this)) {
    setObjectName(QStringLiteral("selectionBar"));
    m_size->setObjectName(QStringLiteral("selectionBar.size"));
    m_count->setObjectName(QStringLiteral("selectionBar.count"));
    m_scanning->setObjectName(QStringLiteral("selectionBar.scanning"));
    m_clean->setObjectName(QStringLiteral("selectionBar.clean"));
    // Auto-default is off, so the button does not become a default button just because it has
    // focus.
    m_clean->setAutoDefault(false);

    m_size->setFont(Theme::font(22, QFont::Bold));
    m_count->setFont(Theme::font(12));
    m_scanning->setFont(Theme::font(13));
    for (QLabel* label : {m_count, m_scanning}) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, Theme::secondaryText());
        label->setPalette(palette);
    }

    auto* row = new QHBoxLayout(this);
    // The button paints its shadow inside its own margins: the bar's padding allows for them.
    const QMargins room = PrimaryButton::room();
    // Worked example: with room of 8 at top and bottom and 10 on the right, the margins become 24,
    // 6, 14, 6. Vertical room is capped at 6, so the padding never falls below 6. The right
    // padding gives up all of the right room, so the painted button sits 24 in from the edge.
    row->setContentsMargins(24, 12 - std::min(room.top(), 6), 24 - room.right(),
                            12 - std::min(room.bottom(), 6));
    row->setSpacing(16);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    column->addWidget(m_size);
    column->addWidget(m_count);
    row->addLayout(column);
    row->addStretch();
    row->addWidget(m_spinner);
    row->addWidget(m_scanning);
    row->addWidget(m_clean);

    connect(m_clean, &QPushButton::clicked, this, &SelectionBar::clean);
    // Ctrl+Return works wherever the focus is in the window: lists and other widgets that take
    // the key for themselves would keep a plain window shortcut from seeing it.
    qApp->installEventFilter(this);

    // Every signal that can change the ticked set, the busy state or whether a cleanup or move
    // session exists re-runs refresh. Together they cover each input that canClean reads.
    for (auto signal : {&app::AppModel::selectionChanged, &app::AppModel::resultsChanged,
                        &app::AppModel::isScanningChanged, &app::AppModel::moveChanged,
                        &app::AppModel::cleanupChanged}) {
        connect(&m_model, signal, this, &SelectionBar::refresh);
    }
    // Sets the labels and the button's state once, before any signal arrives.
    refresh();
}

bool SelectionBar::canClean() const {
    return !m_model.selectedItems().empty() && !m_model.isBusyScanning() && !m_model.move() &&
           !m_model.cleanup();
}

void SelectionBar::clean() {
    // Checked again here because the key filter can call clean while the button is disabled.
    if (canClean()) {
        m_model.prepareCleanup();
    }
}

void SelectionBar::refresh() {
    const auto count = static_cast<std::int64_t>(m_model.selectedItems().size());
    m_size->roll(byteCount(m_model.selectedSize()));
    // A count of zero gets its own wording instead of a plural form of the count.
    m_count->setText(count == 0 ? text("Nothing selected", "Selection bar, nothing ticked")
                                : countText("%lld items selected", "%lld item selected",
                                            "Selection bar: number of ticked items", count));
    const bool busy = m_model.isBusyScanning();
    m_spinner->setVisible(busy);
    m_scanning->setVisible(busy);
    m_clean->setEnabled(canClean());
}

bool SelectionBar::isCleanKey(const QKeyEvent& event) {
    // The keypad flag is dropped before comparing, so only Ctrl alone passes. The keypad Enter
    // then counts only when that flag is set. Example: Ctrl with the main Return key matches,
    // while Shift+Ctrl+Return fails the equality.
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    return modifiers == Qt::ControlModifier &&
           (event.key() == Qt::Key_Return ||
            (event.key() == Qt::Key_Enter && (event.modifiers() & Qt::KeypadModifier)));
}

bool SelectionBar::eventFilter(QObject* watched, QEvent* event) {
    // Acts only on key presses sent to widgets in this bar's own window, and only while the bar is
    // visible. A matching key is consumed even when clean then does nothing because canClean is
    // false.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
        isCleanKey(*static_cast<QKeyEvent*>(event)) &&
        static_cast<QWidget*>(watched)->window() == window() && isVisible()) {
        clean();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void SelectionBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // A light translucent band over the pane, set off by a hairline along its top.
    painter.fillRect(rect(), Theme::faded(Theme::surface(), 0.72));
    // The hairline is one pixel tall at the very top row of the bar.
    painter.fillRect(QRect(0, 0, width(), 1), Theme::faded(Qt::black, 0.12));
}

} // namespace tarvik::views
