#pragma once
// The about screen: who made Tarvik and which version runs, the updates panel, the interface
// language (stored at once, used from the next launch, with "Restart Tarvik" while it differs
// from the launch choice), the support invitation, sharing the product page, and the maker's
// links.
//
// Linux has no share sheet: "Share" opens a menu with "Copy Link" (the product page on the
// clipboard, confirmed by a toast) and "Email…" (a draft in the mail application); nothing is
// sent by itself.

#include "app/AppModel.h"

#include <QWidget>

#include <optional>
#include <string>

class QComboBox;
class QMenu;

namespace tarvik::views {

class PrimaryButton;

class AboutView : public QWidget {
    Q_OBJECT
public:
    explicit AboutView(app::AppModel& model, QWidget* parent = nullptr);

    // The language chosen in the picker; nothing: the system's.
    const std::optional<std::string>& language() const { return m_language; }

private:
    QWidget* header();
    QWidget* languagePanel();
    QWidget* supportPanel();
    QWidget* sharePanel();
    struct Link {
        QString icon;
        QString title;
        QString url;
    };
    QWidget* linksPanel(const QString& title, const std::vector<Link>& links);
    void chooseLanguage(int index);
    void refreshRestart();

    app::AppModel& m_model;
    std::optional<std::string> m_language;
    QComboBox* m_picker = nullptr;
    QWidget* m_restartRow = nullptr;
    PrimaryButton* m_restart = nullptr;
    QMenu* m_shareMenu = nullptr;
};

} // namespace tarvik::views
