/*
 * Builds the category toolbar's size picker and search field and keeps them in step with the app
 * model and the screen. When a segment is activated, the picker writes that filter to the model.
 * It re-reads the filter on every sizeFilterChanged, so each toolbar shows the same stored filter.
 * Keystrokes, the clear button, Escape and setSearchText all end in report. report emits
 * searchTextChanged only when the text differs from the last one emitted, so two paths firing for
 * one change give a single signal.
 */
#include "views/category/CategoryToolbarControls.h"

#include "app/AppModel.h"
#include "views/category/SizeFilter.h"
#include "views/look/Icons.h"
#include "views/look/SegmentedControl.h"
#include "views/look/Texts.h"
#include "views/look/Theme.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace tarvik::views {
namespace {

constexpr int kSegmentPadding = 12;
constexpr int kSpacing = 12;
constexpr int kSearchWidth = 220;        // when the toolbar has room
constexpr int kSearchMinimumWidth = 140; // in the smallest window

// This is the filter's position in allSizeFilters(). A filter missing from the list would give the
// list's size, one past the last segment.
int indexOf(SizeFilter filter) {
    const auto& filters = allSizeFilters();
    return static_cast<int>(std::find(filters.begin(), filters.end(), filter) - filters.begin());
}

} // namespace

CategoryToolbarControls::CategoryToolbarControls(app::AppModel& model, QWidget* parent)
    : QWidget(parent), m_model(model), m_size(nullptr), m_search(new QLineEdit(this)) {
    setObjectName(QStringLiteral("category.toolbarControls"));
    QStringList labels;
    for (SizeFilter filter : allSizeFilters()) {
        labels.append(title(filter));
    }
    m_size = new SegmentedControl(labels, this);
    m_size->setObjectName(QStringLiteral("category.sizeFilter"));
    m_size->setAccessibleName(text("Size", "Label of the size filter picker"));
    m_size->setToolTip(
        tooltipText(text("Show only items of this size or larger", "Tooltip of the size picker")));
    // Starts on the stored filter, so a newly built toolbar matches the screens already open.
    m_size->setCurrentIndex(indexOf(storedSizeFilter(m_model)));
    connect(m_size, &SegmentedControl::activated, this, [this](int index) {
        // The index maps back through the same list that built the labels, so segment order and
        // filter order cannot drift apart.
        storeSizeFilter(m_model, allSizeFilters().at(static_cast<std::size_t>(index)));
    });
    connect(&m_model, &app::AppModel::sizeFilterChanged, this,
            [this] { m_size->setCurrentIndex(indexOf(storedSizeFilter(m_model))); });

    m_search->setObjectName(QStringLiteral("category.search"));
    m_search->setPlaceholderText(text("Filter", "Prompt of the search field of category screens"));
    m_search->setClearButtonEnabled(true);
    // The style's clear icon is a bitmap scaled to the field: drawn from the icon theme it is
    // crisp at every pixel ratio.
    if (auto* clear = m_search->findChild<QAction*>(QStringLiteral("_q_qlineeditclearaction"))) {
        clear->setIcon(Icons::icon(QStringLiteral("xmark.circle.fill"), Theme::secondaryText()));
    }
    m_search->addAction(Icons::icon(QStringLiteral("magnifyingglass"), Theme::secondaryText()),
                        QLineEdit::LeadingPosition);
    m_search->setMinimumWidth(kSearchMinimumWidth);
    m_search->setMaximumWidth(kSearchWidth);
    m_search->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_search->setFixedHeight(Theme::kControlHeight);
    m_search->installEventFilter(this);
    // The list follows every keystroke: filtering even 20,000 rows takes a few milliseconds.
    connect(m_search, &QLineEdit::textEdited, this, &CategoryToolbarControls::report);
    // The clear button edits the text without a textEdited signal.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& value) {
        // A keystroke that empties the field fires both textEdited and textChanged. The comparison
        // in report keeps that to one emission.
        if (value.isEmpty()) {
            report();
        }
    });

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kSpacing);
    // The segments keep their labels whole; the search field gives way in a narrow window.
    m_size->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    layout->addWidget(m_size);
    layout->addWidget(m_search, 1);
}

QSize CategoryToolbarControls::sizeHint() const {
    // With a 300 px picker this gives a width of 300 + 12 + 220 = 532.
    return {m_size->sizeHint().width() + kSpacing + kSearchWidth, Theme::kControlHeight};
}

QSize CategoryToolbarControls::minimumSizeHint() const {
    // With the same 300 px picker: 300 + 12 + 140 = 452. The picker itself never shrinks, because
    // its size policy is Fixed.
    return {m_size->sizeHint().width() + kSpacing + kSearchMinimumWidth, Theme::kControlHeight};
}

QString CategoryToolbarControls::searchText() const {
    return m_search->text();
}

void CategoryToolbarControls::setSearchText(const QString& text) {
    m_search->setText(text);
    // setText emits textChanged but not textEdited. Without this call, a non-empty text set here
    // would never be reported.
    report();
}

void CategoryToolbarControls::report() {
    const QString value = m_search->text();
    // Drops repeats, such as the textEdited and textChanged pair for one edit, and an Escape that
    // runs after the clear button already reported.
    if (value == m_reported) {
        return;
    }
    m_reported = value;
    Q_EMIT searchTextChanged(value);
}

bool CategoryToolbarControls::eventFilter(QObject* watched, QEvent* event) {
    // Escape is taken only when there is text to clear. In an empty field it passes on unhandled.
    if (watched == m_search && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && !m_search->text().isEmpty()) {
        // clear() already reports through textChanged, so the explicit report that follows finds
        // nothing new and returns.
        m_search->clear();
        report();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tarvik::views
