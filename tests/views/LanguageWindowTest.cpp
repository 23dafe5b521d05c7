// The window in the language chosen at start: German texts on the dashboard, a category screen
// and the cleanup sheet; Japanese drawn with real glyphs.

#include "ShellTestKit.h"

#include "app/InterfaceLanguage.h"
#include "model/Translations.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLocale>
#include <QScrollArea>
#include <QTextLayout>

#include <algorithm>

namespace tarvik::views {
namespace {

// The texts of the visible labels and buttons under root.
QStringList visibleTexts(QWidget& root) {
    // Labels are gathered first and buttons after. isVisibleTo(&root) judges visibility relative
    // to root, so texts count even before root is shown on screen. Widgets with empty text are
    // skipped.
    QStringList texts;
    for (auto* label : root.findChildren<QLabel*>()) {
        if (label->isVisibleTo(&root) && !label->text().isEmpty()) {
            texts << label->text();
        }
    }
    for (auto* button : root.findChildren<QAbstractButton*>()) {
        if (button->isVisibleTo(&root) && !button->text().isEmpty()) {
            texts << button->text();
        }
    }
    return texts;
}

// True when at least one text ends with end. An empty list gives false.
bool anyEndsWith(const QStringList& texts, const QString& end) {
    return std::any_of(texts.begin(), texts.end(),
                       [&](const QString& text) { return text.endsWith(end); });
}

// Joins all texts with " | " so that a failed expectation prints every text that was seen, not
// just the one that was looked for.
std::string joined(const QStringList& texts) {
    return texts.join(QStringLiteral(" | ")).toStdString();
}

// Each language test starts the window itself, after its language is installed, as main() does.
struct LanguageWindow : WindowFixture {
    // Left empty so the base fixture does not build the window before startIn has installed the
    // language. Each test must therefore call startIn before touching window().
    void SetUp() override {}
    void startIn(const char* language) {
        app::InterfaceLanguage::install(language, testing::widgetApplication());
        WindowFixture::SetUp();
    }
    // The window is torn down first and English is restored after it, so the next test starts in
    // the default language.
    void TearDown() override {
        WindowFixture::TearDown();
        testing::restoreEnglish();
    }
};

TEST_F(LanguageWindow, ChosenGermanShowsTheDashboardACategoryAndTheCleanupSheetInGerman) {
    startIn("de");
    scan();
    // Both German texts must be present and both English ones absent, so a dashboard that is only
    // half translated fails.
    const QStringList dashboard = visibleTexts(window());
    EXPECT_TRUE(dashboard.contains(QStringLiteral("Erneut scannen"))) << joined(dashboard);
    EXPECT_TRUE(dashboard.contains(QStringLiteral("Protokolle"))) << joined(dashboard);
    EXPECT_FALSE(dashboard.contains(QStringLiteral("Rescan"))) << joined(dashboard);
    EXPECT_FALSE(dashboard.contains(QStringLiteral("Logs"))) << joined(dashboard);

    // No item is ticked yet, so the request goes straight through. TRY_EXPECT_TRUE waits until the
    // German category description appears.
    model->requestDestination(app::SidebarDestination::category(CategoryID::logs));
    TRY_EXPECT_TRUE(visibleTexts(window()).contains(
        QStringLiteral("Diagnoseprotokolle und Absturzberichte von Apps.")));
    const QStringList category = visibleTexts(window());
    EXPECT_FALSE(category.contains(QStringLiteral("Diagnostic logs and crash reports of apps.")))
        << joined(category);

    // Ticking "a" gives prepareCleanup something to clean, so the cleanup sheet opens.
    tick("a");
    model->prepareCleanup();
    TRY_EXPECT_TRUE(sheets().cleanupSheet() && sheets().cleanupSheet()->isVisible());
    const QStringList sheet = visibleTexts(*sheets().cleanupSheet());
    // Only the ending of the question is fixed text, so it is matched as a suffix, and any English
    // text starting with "Clean " is rejected separately.
    EXPECT_TRUE(anyEndsWith(sheet, QStringLiteral(" bereinigen?"))) << joined(sheet);
    EXPECT_FALSE(std::any_of(sheet.begin(), sheet.end(), [](const QString& text) {
        return text.startsWith(QStringLiteral("Clean "));
    })) << joined(sheet);
}

TEST_F(LanguageWindow, JapaneseTextsAreDrawnWithRealGlyphs) {
    startIn("ja");
    // Counts the labels actually examined, so the final EXPECT_GT fails when no visible label held
    // Japanese text instead of passing with nothing checked.
    int checked = 0;
    for (auto* label : window().findChildren<QLabel*>()) {
        const QString text = label->text();
        // One character in the range is enough for a label to count. Labels with only Latin text
        // are skipped.
        const bool japanese = std::any_of(text.begin(), text.end(), [](QChar c) {
            return c.unicode() >= 0x3040 && c.unicode() <= 0x9FFF;
        });
        if (!label->isVisibleTo(&window()) || !japanese) {
            continue;
        }
        ++checked;
        // Lays the text out in the label's own font as a single line without a width, so glyphRuns
        // report the glyph each character received after font fallback.
        QTextLayout layout(text, label->font());
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        for (const QGlyphRun& run : layout.glyphRuns()) {
            for (const quint32 glyph : run.glyphIndexes()) {
                // In TrueType and OpenType fonts, glyph index 0 is the .notdef box drawn for a
                // missing character. Every index must therefore be nonzero, and the message names
                // the font that lacked the glyph.
                EXPECT_NE(glyph, 0u)
                    << text.toStdString() << " in " << run.rawFont().familyName().toStdString();
            }
        }
    }
    EXPECT_GT(checked, 0);
}

} // namespace
} // namespace tarvik::views

namespace tarvik::views {
namespace {

// Russian runs longest: at the smallest window the dashboard's column still fits its view, so
// nothing on its right edge is cut.
TEST_F(LanguageWindow, InTheSmallestWindowTheRussianDashboardFitsItsView) {
    startIn("ru");
    // 960 by 620 is the smallest size the main window allows, so it is the narrowest the Russian
    // dashboard ever gets.
    window().resize(960, 620);
    auto* column = window().findChild<QWidget*>(QStringLiteral("dashboard.column"));
    ASSERT_NE(column, nullptr);
    QScrollArea* view = nullptr;
    // Walks up the parents from the column and stops at the first QScrollArea, or at the top when
    // there is none.
    for (QWidget* up = column->parentWidget(); up != nullptr && view == nullptr;
         up = up->parentWidget()) {
        view = qobject_cast<QScrollArea*>(up);
    }
    ASSERT_NE(view, nullptr);
    // Waits until layout has given the viewport a real width. Comparing before that would measure
    // against zero.
    TRY_EXPECT_TRUE(column->isVisible() && view->viewport()->width() > 0);
    // The minimum size hint covers what the column needs. If it were wider than the viewport, the
    // scroll area would cut the column's right edge.
    EXPECT_LE(column->minimumSizeHint().width(), view->viewport()->width());
    EXPECT_LE(column->width(), view->viewport()->width());
}

} // namespace
} // namespace tarvik::views
