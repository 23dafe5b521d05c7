/*
 * Builds the about screen as a column of cards: header, update section, language, support, share
 * and three link panels. Each card is made by its own method, and the actions all go through the
 * AppModel: opening links, copying text, showing the support prompt and relaunching. m_language
 * holds the language stored in the model's defaults and is compared with the model's launch choice
 * to show or hide the restart row. The constructor calls refreshRestart last because m_picker,
 * m_restartRow and m_restart only exist once languagePanel has run. A settings re-read can change
 * m_language behind the picker's back, so that handler updates both.
 */
#include "views/settings/AboutView.h"

#include "model/AppLanguage.h"
#include "views/look/BrandMark.h"
#include "views/look/Buttons.h"
#include "views/look/Card.h"
#include "views/look/Texts.h"
#include "views/look/Theme.h"
#include "views/settings/MakerLinks.h"
#include "views/settings/ScreenColumn.h"
#include "views/settings/UpdateSection.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <utility>

namespace tarvik::views {

namespace {

// The widest the column of cards grows, in logical pixels.
constexpr int kMaxWidth = 760;

QLabel* panelTitle(const QString& text, QWidget* parent) {
    return styledLabel(text, 15, QFont::DemiBold, Theme::text(), parent);
}

// A panel's text beside its button: the text wraps, at least 16 apart from the button.
QHBoxLayout* textAndButton(QLabel* words, QWidget* button) {
    words->setWordWrap(true);
    auto* line = new QHBoxLayout;
    line->setSpacing(16);
    line->addWidget(words, 1, Qt::AlignTop);
    line->addWidget(button, 0, Qt::AlignTop);
    return line;
}

// Both the product page and the site host come from the update checker's page URL, so the links
// follow whatever that checker reports.
QString productPage(const app::AppModel& model) {
    return qs(model.updateChecker().pageURL().text);
}

QString siteHost(const app::AppModel& model) {
    return qs(model.updateChecker().pageURL().host);
}

} // namespace

AboutView::AboutView(app::AppModel& model, QWidget* parent)
    : QWidget(parent), m_model(model),
      m_language(model::AppLanguage::chosen(*model.environment().defaults)) {
    setObjectName(QStringLiteral("about"));
    setWindowTitle(text("About Tarvik", "Title of the about screen"));
    ScreenColumn column(this, kMaxWidth, 18);
    column.addContent(header());
    // The update section is parented to the column's page, unlike the other cards, which are made
    // with this as parent.
    column.addCard(new UpdateSection(m_model, column.page()));
    column.addCard(languagePanel());
    column.addCard(supportPanel());
    column.addCard(sharePanel());
    // Each link's address is checked in linksPanel, and a row whose address does not parse is left
    // out.
    column.addCard(linksPanel(
        text("Help and Legal", "Title of the about screen's first links panel"),
        {{QStringLiteral("envelope"), text("Write to Support", "Link of the about screen"),
          MakerLinks::supportMail()},
         {QStringLiteral("lock.shield"), text("Privacy Policy", "Link of the about screen"),
          productPage(m_model) + QStringLiteral("privacy/")},
         {QStringLiteral("doc.text"), text("Terms of Use", "Link of the about screen"),
          MakerLinks::termsPage(siteHost(m_model))}}));
    column.addCard(linksPanel(
        text("Follow us", "Title of a links panel"),
        {{QStringLiteral("play.rectangle"), QStringLiteral("YouTube"), MakerLinks::youTube()},
         {QStringLiteral("music.note"), QStringLiteral("TikTok"), MakerLinks::tikTok()},
         {QStringLiteral("paperplane"), QStringLiteral("Telegram"), MakerLinks::telegram()},
         {QStringLiteral("at"), text("X (developer)", "Link to the developer's account on X"),
          MakerLinks::xAccount()}}));
    column.addCard(linksPanel(
        text("More from Velmora Apps", "Title of a links panel"),
        {{QStringLiteral("square.grid.2x2"), text("Our other apps", "Link of the about screen"),
          MakerLinks::sitePage(siteHost(m_model))}}));
    // The stretch keeps the cards packed at the top when the screen is taller than its content.
    column.addStretch();

    // Installing an update turns the restart button off and back on through refreshRestart.
    connect(&m_model, &app::AppModel::isInstallingUpdateChanged, this, &AboutView::refreshRestart);
    // A language the user wrote in the settings file meanwhile is the one chosen now.
    connect(&m_model.settings(), &app::SettingsModel::readAgain, this, [this] {
        // Only a stored choice that differs from m_language touches the picker and the restart
        // row.
        if (auto stored = model::AppLanguage::chosen(*m_model.environment().defaults);
            stored != m_language) {
            m_language = std::move(stored);
            // Row 0 is the system choice; a code that no row carries gives −1 from findData, which
            // leaves the picker with no current row.
            m_picker->setCurrentIndex(m_language ? m_picker->findData(qs(*m_language)) : 0);
            refreshRestart();
        }
    });
    // Sets the initial visibility of the restart row and the enabled state of its button.
    refreshRestart();
}

QWidget* AboutView::header() {
    auto* header = new QWidget(this);
    auto* layout = new QHBoxLayout(header);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    layout->addWidget(new BrandMark(56, header));
    auto* words = new QVBoxLayout;
    words->setSpacing(2);
    words->addWidget(styledLabel(text("Tarvik for Linux", "Title of the about screen"), 24,
                                 QFont::Bold, Theme::text(), header));
    const services::UpdateChecker& checker = m_model.updateChecker();
    // An empty version string shows as "?" rather than leaving a gap in the line.
    const std::string version =
        checker.currentVersion().empty() ? std::string("?") : checker.currentVersion();
    // The arguments fill "%@" with the version and "%lld" with the build number, in that order.
    QLabel* line =
        styledLabel(text("Version %@ (%lld) · by Velmora Apps", "Version line of the about screen",
                         // a build number, not a count: never grouped
                         {version, std::to_string(checker.currentBuild())}),
                    12.5, QFont::Normal, Theme::secondaryText(), header);
    line->setObjectName(QStringLiteral("about.version"));
    words->addWidget(line);
    layout->addLayout(words);
    // The stretch holds the brand mark and words against the left edge.
    layout->addStretch(1);
    return header;
}

QWidget* AboutView::languagePanel() {
    auto* panel = new Card(18, this);
    panel->setObjectName(QStringLiteral("about.languagePanel"));
    panel->contentLayout()->setSpacing(10);
    auto* top = new QHBoxLayout;
    top->addWidget(panelTitle(text("Language", "Title of the language panel"), panel));
    top->addStretch(1);
    m_picker = new QComboBox(panel);
    m_picker->setObjectName(QStringLiteral("about.language"));
    m_picker->setAccessibleName(text("Language", "Title of the language panel"));
    m_picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The system row carries a null QVariant, which chooseLanguage reads as no language of our
    // own.
    m_picker->addItem(text("Same as System", "Language picker: no language of our own"),
                      QVariant());
    // The separator sits at index 1, so the language rows start at index 2, in the order of
    // AppLanguage::all.
    m_picker->insertSeparator(1);
    for (const auto& language : model::AppLanguage::all) {
        m_picker->addItem(
            QString::fromUtf8(language.name.data(), static_cast<qsizetype>(language.name.size())),
            QString::fromUtf8(language.code.data(), static_cast<qsizetype>(language.code.size())));
    }
    // A stored code that no row carries matches no row.
    m_picker->setCurrentIndex(m_language ? m_picker->findData(qs(*m_language)) : 0);
    // activated fires only on the user's own choice, not on setCurrentIndex calls, so the code's
    // own picker updates do not write the defaults again.
    connect(m_picker, &QComboBox::activated, this, &AboutView::chooseLanguage);
    top->addWidget(m_picker);
    panel->contentLayout()->addLayout(top);

    // Whether this row shows is decided only by refreshRestart.
    m_restartRow = new QWidget(panel);
    m_restartRow->setObjectName(QStringLiteral("about.restartRow"));
    auto* restart = new QHBoxLayout(m_restartRow);
    restart->setContentsMargins(0, 0, 0, 0);
    QLabel* note =
        styledLabel(text("Tarvik switches to the new language after a restart.", "Language panel"),
                    12.5, QFont::Normal, Theme::secondaryText(), m_restartRow);
    note->setWordWrap(true);
    restart->addWidget(note, 1);
    m_restart =
        new PrimaryButton(text("Restart Tarvik", "Button of the language panel"), m_restartRow);
    m_restart->setObjectName(QStringLiteral("about.restart"));
    // Without autoDefault, Return pressed elsewhere on the screen does not restart the program.
    m_restart->setAutoDefault(false);
    connect(m_restart, &QPushButton::clicked, &m_model, &app::AppModel::relaunch);
    restart->addWidget(m_restart);
    panel->contentLayout()->addWidget(m_restartRow);
    return panel;
}

QWidget* AboutView::supportPanel() {
    auto* panel = new Card(18, this);
    panel->contentLayout()->setSpacing(4);
    panel->contentLayout()->addWidget(
        panelTitle(text("Free, with optional support", "Title of the support panel"), panel));
    auto* support = new PrimaryButton(text("Support", "Button of the support panel"), panel);
    support->setObjectName(QStringLiteral("about.support"));
    support->setSymbol(QStringLiteral("heart.fill"));
    support->setAutoDefault(false);
    // Opens the support prompt as a manual request through the model.
    connect(support, &QPushButton::clicked, this,
            [this] { m_model.setSupport(app::SupportPrompt::manual()); });
    panel->contentLayout()->addLayout(textAndButton(
        styledLabel(
            text("No ads, no tracking, no account, no subscription. Everything runs on your "
                 "computer. If Tarvik helps, you can support the developer with crypto.",
                 "Text of the support panel"),
            12.5, QFont::Normal, Theme::secondaryText(), panel),
        support));
    return panel;
}

QWidget* AboutView::sharePanel() {
    auto* panel = new Card(18, this);
    panel->contentLayout()->setSpacing(10);
    panel->contentLayout()->addWidget(
        panelTitle(text("Tell a friend", "Title of the share panel"), panel));
    auto* share = new SecondaryButton(text("Share", "Button of the share panel"), panel);
    share->setObjectName(QStringLiteral("about.share"));
    share->setSymbol(QStringLiteral("square.and.arrow.up"));
    share->setAutoDefault(false);

    // Parented to the share button, so the menu lives and dies with it.
    m_shareMenu = new QMenu(share);
    m_shareMenu->setObjectName(QStringLiteral("about.shareMenu"));
    QAction* copy = m_shareMenu->addAction(text("Copy Link", "Share menu"));
    copy->setObjectName(QStringLiteral("about.copyLink"));
    connect(copy, &QAction::triggered, this, [this] {
        m_model.copyText(productPage(m_model),
                         text("Link copied.", "Toast after the product page's link was copied"));
    });
    QAction* mail = m_shareMenu->addAction(text("Email…", "Share menu"));
    mail->setObjectName(QStringLiteral("about.emailLink"));
    connect(mail, &QAction::triggered, this, [this] {
        // A draft only: the user sends it, or not, from the mail application.
        QUrl draft;
        // The draft has no recipient, only a body holding the message and the product page's link.
        draft.setScheme(QStringLiteral("mailto"));
        QUrlQuery query;
        query.addQueryItem(
            QStringLiteral("body"),
            text("Tarvik for Linux: a free cleaner for build leftovers, caches and big files.",
                 "Message shared with the product page") +
                QLatin1Char('\n') + productPage(m_model));
        draft.setQuery(query);
        m_model.openLink(draft);
    });
    connect(share, &QPushButton::clicked, this,
            [this, share] { m_shareMenu->popup(share->mapToGlobal(QPoint(0, share->height()))); });

    panel->contentLayout()->addLayout(textAndButton(
        styledLabel(text("Tarvik spends nothing on ads, so people telling people is how it grows. "
                         "Share a link to its page; nothing is sent unless you choose where.",
                         "Text of the share panel"),
                    12.5, QFont::Normal, Theme::secondaryText(), panel),
        share));
    return panel;
}

QWidget* AboutView::linksPanel(const QString& title, const std::vector<Link>& links) {
    auto* panel = new Card(18, this);
    panel->contentLayout()->setSpacing(10);
    panel->contentLayout()->addWidget(panelTitle(title, panel));
    for (const Link& link : links) {
        const QUrl url(link.url, QUrl::StrictMode);
        // StrictMode makes a malformed address invalid, and an address without a scheme is dropped
        // as well, so a bad link never becomes a button.
        if (!url.isValid() || url.scheme().isEmpty()) {
            continue; // an address that doesn't parse leaves its row out
        }
        // actionText doubles any "&" in the title so it shows instead of marking a shortcut.
        auto* button = new LinkButton(actionText(link.title), panel, 13.5);
        button->setObjectName(QStringLiteral("about.link"));
        // The raw address is kept as a property on the button; the click handler uses the parsed
        // url.
        button->setProperty("url", link.url);
        button->setSymbol(link.icon);
        button->setCursor(Qt::PointingHandCursor);
        button->setAutoDefault(false);
        // The parsed url is captured by value, so each button opens its own address.
        connect(button, &QPushButton::clicked, this, [this, url] { m_model.openLink(url); });
        panel->contentLayout()->addWidget(button, 0, Qt::AlignLeft);
    }
    return panel;
}

void AboutView::chooseLanguage(int index) {
    const QVariant code = m_picker->itemData(index);
    std::optional<std::string> chosen;
    // The system row's null data leaves chosen empty, which means no language of our own.
    if (code.isValid() && !code.isNull()) {
        chosen = code.toString().toStdString();
    }
    // Choosing the language already stored writes nothing and leaves the restart row as it is.
    if (chosen == m_language) {
        return;
    }
    m_language = chosen;
    // The choice is written to the defaults straight away; the interface only switches after a
    // restart.
    model::AppLanguage::choose(*m_model.environment().defaults, m_language);
    refreshRestart();
}

void AboutView::refreshRestart() {
    // The row shows whenever the stored choice differs from the one the program was launched with.
    // Launched on the system language, picking a language shows the row, and picking the system
    // row again hides it.
    m_restartRow->setVisible(m_language != m_model.launchChoice().value());
    // The button stays visible but disabled while an update is being installed.
    m_restart->setEnabled(!m_model.isInstallingUpdate());
}

} // namespace tarvik::views
