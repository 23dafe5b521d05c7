// The shared look: the icon table, the font, the plain-text rules and the sheet's dismissal.

#include "ViewsTestKit.h"

#include "model/CategoryID.h"
#include "services/StorageBucket.h"
#include "views/look/Icons.h"
#include "views/look/Sheet.h"
#include "views/look/Texts.h"
#include "views/look/Theme.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace tarvik::views {
namespace {

// True when the icon drew something: a missing theme file paints nothing.
bool paintsPixels(const QString& symbol) {
    const QImage image = Icons::pixmap(symbol, Qt::black, 16, 1.0).toImage();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 0) {
                return true;
            }
        }
    }
    return false;
}

TEST(Icons, EverySymbolTheScreensAndTheModelNameHasAnIconThatPaints) {
    testing::widgetApplication();
    QStringList names = Icons::symbols();
    for (const auto category : model::allCategories()) {
        names.append(QString::fromUtf8(model::systemImage(category)));
    }
    for (const auto bucket : services::allStorageBuckets()) {
        names.append(QString::fromUtf8(services::systemImage(bucket)));
    }
    for (const QString& name : names) {
        ASSERT_TRUE(Icons::themeName(name).has_value()) << name.toStdString();
        EXPECT_TRUE(paintsPixels(name))
            << name.toStdString() << " → " << Icons::themeName(name)->toStdString();
    }
}

TEST(Theme, TheApplicationFontIsLoadedAndItsDigitsShareOneWidth) {
    testing::widgetApplication();
    const QFont font = Theme::font(13);
    EXPECT_EQ(QFontInfo(font).family(), Theme::fontFamily());
    const QFontMetricsF metrics(font);
    for (char digit = '1'; digit <= '9'; ++digit) {
        EXPECT_EQ(metrics.horizontalAdvance(QLatin1Char(digit)),
                  metrics.horizontalAdvance(QLatin1Char('0')));
    }
}

TEST(Texts, DataIsShownAsTheCharactersItHolds) {
    testing::widgetApplication();
    const QString data = QStringLiteral("<b>x</b> & y");
    auto* label = plainLabel(data);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), data);
    delete label;
    EXPECT_EQ(tooltipText(data), QStringLiteral("<qt>&lt;b&gt;x&lt;/b&gt; &amp; y</qt>"));
    EXPECT_EQ(tooltipText(QStringLiteral("a &\n<b>")),
              QStringLiteral("<qt>a &amp;<br>&lt;b&gt;</qt>"));
    EXPECT_EQ(actionText(QStringLiteral("Rescan A&B")), QStringLiteral("Rescan A&&B"));
}

TEST(Sheet, EscapeClosesOnlyWhenDismissalIsAllowedAndOwnButtonsAlwaysClose) {
    testing::widgetApplication();
    QWidget window;
    window.show();
    bool allowed = false;
    QPointer<Sheet> sheet = new Sheet(&window);
    sheet->setCanDismiss([&] { return allowed; });
    sheet->open();
    QTest::keyClick(sheet, Qt::Key_Escape);
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());

    // Return presses nothing: no button is a default.
    auto* button = new QPushButton(QStringLiteral("Act"), sheet);
    button->setAutoDefault(false);
    int presses = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++presses; });
    QTest::keyClick(sheet, Qt::Key_Return);
    EXPECT_EQ(presses, 0);

    allowed = true;
    QTest::keyClick(sheet, Qt::Key_Escape);
    TRY_EXPECT_TRUE(sheet.isNull());

    allowed = false;
    sheet = new Sheet(&window);
    sheet->setCanDismiss([&] { return allowed; });
    sheet->open();
    sheet->dismiss();
    TRY_EXPECT_TRUE(sheet.isNull());
}

} // namespace
} // namespace tarvik::views
