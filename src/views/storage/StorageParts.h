#pragma once
// The pieces the storage screen and the large-folders screen share: the scrolling column, the
// header with its icon tile, the analysis' progress and start panels, the notes row and the
// small "Show in File Manager" button of a row.

#include "views/look/Card.h"

#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <QWidget>

#include <string>
#include <vector>

class QLabel;
class QTimer;
class QVBoxLayout;

namespace tarvik::app {
class AppModel;
}

namespace tarvik::services {
enum class StorageBucket;
}

namespace tarvik::views {

class PrimaryButton;
class SecondaryButton;

QColor bucketColour(services::StorageBucket bucket);
void setTextColour(QWidget* widget, const QColor& colour);

// Fills screen with a vertical scroll area holding one column, centred, at most maxWidth wide
// (its padding of 28 included); returns the column's layout (spacing 16).
QVBoxLayout* scrollingColumn(QWidget* screen, int maxWidth);

// A card that stacks rows with no spacing and no padding of its own.
Card* rowsCard(QWidget* parent);

// The screen's title row: the symbol on the accent tile, the title, the "used · analyzed" line
// and "Analyze Again".
class ScreenHeader : public QWidget {
    Q_OBJECT
public:
    ScreenHeader(const QString& symbol, const QString& title, QWidget* parent = nullptr);

    // Shows the report's line and the button as the model stands now.
    void refresh(const app::AppModel& model);

Q_SIGNALS:
    void analyzeRequested();

private:
    QLabel* m_subtitle;
    SecondaryButton* m_again;
};

// "Analyzing… N files" with the count polled twice a second while the panel is shown, and
// "Stop", which asks the running analysis to stop.
class AnalysisProgressPanel : public Card {
    Q_OBJECT
public:
    explicit AnalysisProgressPanel(app::AppModel& model, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void poll();

    app::AppModel& m_model;
    QLabel* m_count;
    QTimer* m_timer;
};

// The panel shown before any analysis: what the screen shows, and "Analyze".
class StartPanel : public Card {
    Q_OBJECT
public:
    StartPanel(const QString& text, QWidget* parent = nullptr);

Q_SIGNALS:
    void analyzeRequested();
};

// The report's notes as banners, with "Open Settings" beside them when asked.
class NotesRow : public QWidget {
    Q_OBJECT
public:
    explicit NotesRow(QWidget* parent = nullptr);

    void setNotes(const std::vector<std::string>& notes, bool offerSettings);

private:
    QVBoxLayout* m_banners;
    SecondaryButton* m_settings;
    std::vector<std::string> m_notes;
};

// The magnifier at a row's end that shows the row's item in the file manager.
class RevealButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit RevealButton(QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool m_hovered = false;
};

} // namespace tarvik::views
