#pragma once
// The screen of one cleanup category: its header with the counts, Rescan and Select All/None;
// the explanation (or the simulator card), the safety legend with "Ask AI about N items", the
// banners, summary and notes; the line of rows hidden by the size filter; then the idle,
// scanning, Trash or empty panel, or the list. Everything shown is read from the model; the
// list is reset only when the results, the size filter or the search change.

#include "model/CategoryID.h"
#include "model/ScanOutput.h"
#include "views/category/CategoryListing.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QHBoxLayout;
class QMessageBox;
class QScrollArea;
class QVBoxLayout;

namespace tarvik::app {
class AppModel;
}

namespace tarvik::views {

class Card;
class FactsLabel;
class ItemListView;
class ListCard;
class LinkButton;
class NoteBanner;
class PrimaryButton;
class SecondaryButton;
class Spinner;

class CategoryView : public QWidget {
    Q_OBJECT
public:
    CategoryView(app::AppModel& model, model::CategoryID category, QWidget* parent = nullptr);

    model::CategoryID category() const { return m_category; }
    // The toolbar's search text; the rows follow at once.
    void setSearchText(const QString& text);
    QString searchText() const { return m_search; }

    ItemListView* list() const { return m_list; }
    // The rows that pass the size filter and the search, and the counts derived from them.
    const CategoryListing& listing() const { return m_listing; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildHeader(QVBoxLayout* column);
    // The header's buttons beside the title, or on a row of their own under it when the screen
    // is too narrow for one row.
    void placeHeaderButtons();
    void buildPanels(QVBoxLayout* column);
    // The result of this category changed: take it and list it again.
    void takeResult();
    // The filter, the search or the result changed.
    void relist();
    void refresh();
    void refreshCounts();
    void refreshNotes();
    void refreshTrashPanel();
    void askToEmptyTrash();
    std::vector<model::CleanupItem> visibleItems() const;

    app::AppModel& m_model;
    const model::CategoryID m_category;
    QString m_search;
    std::shared_ptr<const model::CategoryResult> m_result;
    std::vector<SearchableItem> m_texts;
    CategoryListing m_listing;
    std::vector<std::string> m_shownNotes;
    std::optional<std::string> m_shownSummary;

    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_header = nullptr;
    QHBoxLayout* m_headerRow = nullptr;
    QWidget* m_symbol = nullptr;
    QLabel* m_title = nullptr;
    QWidget* m_headerButtons = nullptr;
    bool m_buttonsUnder = false;
    FactsLabel* m_counts = nullptr;
    SecondaryButton* m_rescan = nullptr;
    SecondaryButton* m_selectAll = nullptr;
    SecondaryButton* m_selectNone = nullptr;
    QWidget* m_safetyRow = nullptr;
    LinkButton* m_askAI = nullptr;
    QVBoxLayout* m_notes = nullptr;
    QWidget* m_hiddenRow = nullptr;
    QLabel* m_hidden = nullptr;
    Card* m_idlePanel = nullptr;
    SecondaryButton* m_scanEverything = nullptr;
    PrimaryButton* m_scanCategory = nullptr;
    Card* m_scanningPanel = nullptr;
    Card* m_trashPanel = nullptr;
    QLabel* m_trashHeadline = nullptr;
    QLabel* m_trashDetail = nullptr;
    Spinner* m_trashSpinner = nullptr;
    PrimaryButton* m_emptyTrash = nullptr;
    Card* m_emptyPanel = nullptr;
    QLabel* m_emptyText = nullptr;
    ListCard* m_listCard = nullptr;
    ItemListView* m_list = nullptr;
    QPointer<QMessageBox> m_confirmation;
};

} // namespace tarvik::views
