// The shared look: the icon table, the font, the plain-text rules and the sheet's dismissal.

#include "ViewsTestKit.h"

#include "model/CategoryID.h"
#include "services/StorageBucket.h"
#include "views/category/ListCard.h"
#include "views/look/Buttons.h"
#include "views/look/Icons.h"
#include "views/look/RollingLabel.h"
#include "views/look/Sheet.h"
#include "views/look/Texts.h"
#include "views/look/Theme.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextLayout>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tarvik::views {
namespace {

// True when the icon drew something: a missing theme file paints nothing.
bool paintsPixels(const QString& symbol) {
    // Renders the symbol in black at 16 pixels and a device pixel ratio of 1.0, then returns at
    // the first pixel with nonzero alpha. A fully transparent image gives false.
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
    // Names come from three sources: Icons' own list, each category's systemImage and each storage
    // bucket's systemImage. A name that appears twice is simply checked twice.
    QStringList names = Icons::symbols();
    for (const auto category : model::allCategories()) {
        names.append(QString::fromUtf8(model::systemImage(category)));
    }
    for (const auto bucket : services::allStorageBuckets()) {
        names.append(QString::fromUtf8(services::systemImage(bucket)));
    }
    for (const QString& name : names) {
        // ASSERT stops at the first name without a mapping, because the failure message below
        // dereferences themeName's optional.
        ASSERT_TRUE(Icons::themeName(name).has_value()) << name.toStdString();
        EXPECT_TRUE(paintsPixels(name))
            << name.toStdString() << " → " << Icons::themeName(name)->toStdString();
    }
}

TEST(Theme, TheApplicationFontIsLoadedAndItsDigitsShareOneWidth) {
    testing::widgetApplication();
    const QFont font = Theme::font(13);
    // QFontInfo reports the family that was actually matched, so a font that failed to load and
    // fell back to another family shows up here as a different name.
    EXPECT_EQ(QFontInfo(font).family(), Theme::fontFamily());
    const QFontMetricsF metrics(font);
    // Each digit from 1 to 9 is compared with 0. Equal advances mean a number keeps its width when
    // its digits change.
    for (char digit = '1'; digit <= '9'; ++digit) {
        EXPECT_EQ(metrics.horizontalAdvance(QLatin1Char(digit)),
                  metrics.horizontalAdvance(QLatin1Char('0')));
    }
}

TEST(Texts, DataIsShownAsTheCharactersItHolds) {
    testing::widgetApplication();
    // The data holds tag and ampersand characters that rich text would interpret.
    const QString data = QStringLiteral("<b>x</b> & y");
    auto* label = plainLabel(data);
    // PlainText makes the label show the markup characters as they are.
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), data);
    delete label;
    // tooltipText escapes <, > and & and wraps the result in <qt>, so the tooltip is rich text
    // that shows the original characters. The second case shows that a newline becomes <br>.
    EXPECT_EQ(tooltipText(data), QStringLiteral("<qt>&lt;b&gt;x&lt;/b&gt; &amp; y</qt>"));
    EXPECT_EQ(tooltipText(QStringLiteral("a &\n<b>")),
              QStringLiteral("<qt>a &amp;<br>&lt;b&gt;</qt>"));
    // A single & in an action or button text marks a mnemonic and would disappear, so actionText
    // doubles it.
    EXPECT_EQ(actionText(QStringLiteral("Rescan A&B")), QStringLiteral("Rescan A&&B"));
}

QImage painted(QWidget& widget) {
    // The image is premultiplied ARGB filled with transparency, so pixels the widget does not
    // paint keep alpha 0. The tests read alpha to tell painted pixels from unpainted ones.
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // An empty region renders the whole widget. Empty RenderFlags leave out both the window
    // background and the children, so only the widget's own painting is captured.
    widget.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

// A wrapped Japanese text breaks between words, never inside a katakana word ("キャッ/シュ") or a
// kanji word ("所要時/間"), at any width its words fit in; Chinese may break anywhere.
TEST(Texts, AWrappedJapaneseTextNeverBreaksInsideAWord) {
    testing::widgetApplication();
    // Keeps the current default locale so it can be restored at the end, because setDefault
    // changes the locale for the whole process.
    const QLocale interface;
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    // Under a Chinese locale the text comes back unchanged, so the word keeping applies only while
    // the default locale is Japanese.
    EXPECT_EQ(japaneseWordsKept(QStringLiteral("可用（共 494.38 GB）")),
              QStringLiteral("可用（共 494.38 GB）"));
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    const auto katakana = [](QChar c) { return c.unicode() >= 0x30A0 && c.unicode() <= 0x30FF; };
    const auto kanji = [](QChar c) { return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF; };
    for (const QString& text : {QStringLiteral("アプリのデータとキャッシュ"),
                                QStringLiteral("検出：3時間前 · 所要時間 41 秒"),
                                QStringLiteral("利用可能（全体 494.38 GB）")}) {
        const QString kept = japaneseWordsKept(text);
        // Widths run from 110 to 260 pixels in steps of 3, which gives 51 layouts per text, so
        // line breaks fall at many different points.
        for (int width = 110; width <= 260; width += 3) {
            QTextLayout layout(kept, Theme::font(12));
            QTextOption option;
            option.setWrapMode(QTextOption::WordWrap);
            layout.setTextOption(option);
            layout.beginLayout();
            // Every line gets the same width. createLine returns an invalid line once all the text
            // is placed, which ends the loop.
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(width);
            }
            layout.endLayout();
            // Starts at the second line, the first that has a break before it. start is the first
            // character after the break.
            for (int index = 1; index < layout.lineCount(); ++index) {
                const qsizetype start = layout.lineAt(index).textStart();
                qsizetype before = start - 1;
                // Steps back over U+2060 characters so that the character compared is the last
                // visible one before the break. The before > 0 bound stops the loop at index 0.
                while (before > 0 && kept[before].unicode() == 0x2060) {
                    --before;
                }
                // A break counts as inside a word only when both sides are katakana or both sides
                // are kanji. Breaks between kana and kanji, or next to digits and Latin letters,
                // are allowed.
                const bool inWord = (katakana(kept[before]) && katakana(kept[start])) ||
                                    (kanji(kept[before]) && kanji(kept[start]));
                EXPECT_FALSE(inWord) << width << ": " << kept.left(start).toStdString() << " / "
                                     << kept.mid(start).toStdString();
            }
        }
    }
    // Latin-only text is returned unchanged even under the Japanese locale.
    EXPECT_EQ(japaneseWordsKept(QStringLiteral("Docker")), QStringLiteral("Docker"));
    // Puts the saved locale back for the tests that follow.
    QLocale::setDefault(interface);
}

TEST(PrimaryButton, DisabledFadesWithoutShadowAndDestructiveIsFlat) {
    testing::widgetApplication();
    PrimaryButton plain(QStringLiteral("Go"));
    // The third argument true makes this button the destructive one.
    PrimaryButton danger(QStringLiteral("Go"), nullptr, true);
    for (PrimaryButton* button : {&plain, &danger}) {
        button->resize(button->sizeHint());
        button->show();
    }
    // The room() margins surround the painted shape. left and right sit 3 pixels inside its ends
    // at mid-height, and underneath sits 4 pixels below it, where only a shadow can paint.
    const QRect shape = plain.rect().marginsRemoved(PrimaryButton::room());
    const QPoint left(shape.left() + 3, shape.center().y());
    const QPoint right(shape.right() - 3, shape.center().y());
    const QPoint underneath(shape.center().x(), shape.bottom() + 4);

    const QImage dangerImage = painted(danger);
    // The destructive fill is one flat colour, so both ends must equal Theme::danger exactly.
    EXPECT_EQ(dangerImage.pixelColor(left), Theme::danger());
    EXPECT_EQ(dangerImage.pixelColor(right), Theme::danger());
    EXPECT_GT(qAlpha(dangerImage.pixel(underneath)), 0); // its shadow
    const QImage plainImage = painted(plain);
    // The plain button has a gradient, so its two ends differ, and its right end must have at
    // least 0.3 more red than green.
    EXPECT_NE(plainImage.pixelColor(left), plainImage.pixelColor(right)); // the gradient
    EXPECT_GT(plainImage.pixelColor(right).redF() - plainImage.pixelColor(right).greenF(), 0.3);

    danger.setEnabled(false);
    const QImage disabled = painted(danger);
    // A disabled button paints at 40 % opacity, which is 0.4 × 255 = 102, with 2 allowed for
    // rounding.
    EXPECT_NEAR(qAlpha(disabled.pixel(left)), qRound(0.4 * 255), 2);
    EXPECT_EQ(qAlpha(disabled.pixel(underneath)), 0); // no shadow
}

// Left and right ends of the opaque fill along the row at y (the shadow is far fainter).
std::pair<int, int> fillSpan(const QImage& image, int y) {
    // Both ends start at -1, so a row with no pixel above alpha 150 returns {-1, -1}. The
    // threshold separates the fill from the faint shadow.
    int left = -1;
    int right = -1;
    for (int x = 0; x < image.width(); ++x) {
        if (qAlpha(image.pixel(x, y)) > 150) {
            // left is set only at the first opaque x, while right moves on with every opaque pixel
            // and so ends at the last one.
            left = left < 0 ? x : left;
            right = x;
        }
    }
    return {left, right};
}

void waitForRest(QVariantAnimation* animation) {
    // The result is discarded: this waits until the animation stops or the hang guard runs out,
    // and any checks that follow then fail if it never stopped.
    static_cast<void>(QTest::qWaitFor(
        [&] { return animation->state() == QAbstractAnimation::Stopped; }, testing::kHangGuardMs));
}

TEST(PrimaryButton, PressedItShrinksTo98PercentAboutItsCentreAndDimsTo85) {
    testing::widgetApplication();
    // Flat and wide, so that 2 % of its width is several pixels.
    PrimaryButton button(QStringLiteral("Move everything to the Trash now"), nullptr, true);
    button.resize(button.sizeHint());
    button.show();
    auto* press = button.findChild<QVariantAnimation*>(QStringLiteral("primaryButton.press"));
    ASSERT_TRUE(press);
    const int middle = button.height() / 2;
    const auto [left, right] = fillSpan(painted(button), middle);
    const int width = right - left + 1;
    // Over 250 pixels, 2 % is at least 5 pixels, so the 98 % width stands clear of the 1-pixel
    // tolerance.
    ASSERT_GT(width, 250);

    QTest::mousePress(&button, Qt::LeftButton, {}, button.rect().center());
    waitForRest(press);
    const QImage pressed = painted(button);
    const auto [pressedLeft, pressedRight] = fillSpan(pressed, middle);
    // For example, a fill 300 pixels wide must shrink to 294 ± 1.
    EXPECT_NEAR(pressedRight - pressedLeft + 1, 0.98 * width, 1.0);
    // Both ends must lose the same amount, within 1 pixel, so the shrink is centred rather than
    // anchored at one side.
    EXPECT_NEAR(pressedLeft - left, right - pressedRight, 1); // about the centre
    // Dimmed to 85 %; its own shadow, dimmed too, shows through the fill a little.
    EXPECT_NEAR(qAlpha(pressed.pixel(pressedLeft + 4, middle)), qRound(0.85 * 255), 8);

    QTest::mouseRelease(&button, Qt::LeftButton, {}, button.rect().center());
    waitForRest(press);
    const QImage released = painted(button);
    // After release the animation runs back in full: the original span and full opacity return
    // exactly.
    EXPECT_EQ(fillSpan(released, middle), std::make_pair(left, right));
    EXPECT_EQ(qAlpha(released.pixel(left + 4, middle)), 255);
}

// The label as a still QLabel draws text, in the same font and place.
QImage stillLabel(const QLabel& like, const QString& text) {
    // A fresh QLabel with the same text, font, palette and size, rendered the same way, gives an
    // image to compare with pixel for pixel.
    QLabel still(text);
    still.setFont(like.font());
    still.setPalette(like.palette());
    still.resize(like.size());
    return painted(still);
}

TEST(RollingLabel, TheChangedDigitsRollWhileTheOthersStayAndItEndsAsAStillLabel) {
    testing::widgetApplication();
    RollingLabel label;
    label.setFont(Theme::font(22, QFont::Bold));
    label.roll(QStringLiteral("120 MB"));
    // While hidden, the second roll applies at once and no animation runs, as the next line
    // checks.
    label.roll(QStringLiteral("125 MB")); // hidden: at once
    EXPECT_EQ(label.motion()->state(), QAbstractAnimation::Stopped);
    label.resize(220, label.sizeHint().height());
    label.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&label, testing::kHangGuardMs));
    // Once shown and exposed, the label must paint exactly like a still QLabel holding "125 MB".
    EXPECT_EQ(painted(label), stillLabel(label, QStringLiteral("125 MB")));

    // Going from 125 to 128 changes only the third digit, and text() reports the new value at
    // once.
    label.roll(QStringLiteral("128 MB"));
    EXPECT_EQ(label.text(), QStringLiteral("128 MB"));
    ASSERT_EQ(label.motion()->state(), QAbstractAnimation::Running);
    // Pausing and jumping to half the duration gives a fixed frame from the middle of the roll.
    label.motion()->pause();
    label.motion()->setCurrentTime(label.motion()->duration() / 2);
    const QImage halfway = painted(label);
    const QImage before = stillLabel(label, QStringLiteral("125 MB"));
    const QImage after = stillLabel(label, QStringLiteral("128 MB"));
    const QFontMetrics metrics(label.font());
    const int kept = metrics.horizontalAdvance(QStringLiteral("12"));
    const int changed = metrics.horizontalAdvance(QStringLiteral("128"));
    // keptPart covers the columns of "12" minus one pixel at its right edge. changedPart covers
    // the third digit with one pixel trimmed on each side, so antialiasing at the borders does not
    // count.
    const QRect keptPart(0, 0, kept - 1, label.height());
    const QRect changedPart(kept + 1, 0, changed - kept - 2, label.height());
    EXPECT_EQ(halfway.copy(keptPart), after.copy(keptPart)); // "12" stays in place
    // Halfway through, the changed digit must match neither the old still image nor the new one.
    EXPECT_NE(halfway.copy(changedPart), after.copy(changedPart));
    EXPECT_NE(halfway.copy(changedPart), before.copy(changedPart));

    label.motion()->resume();
    waitForRest(label.motion());
    // When the roll finishes, the label must paint exactly like the still QLabel holding the new
    // text.
    EXPECT_EQ(painted(label), after);
}

TEST(ListCard, APartialRepaintFillsTheExposedRowsWithTheSurfaceEdgeToEdge) {
    testing::widgetApplication();
    ListCard card;
    card.resize(600, 900);
    // Rows exposed in the middle of the card, away from its rounded ends and its sides.
    for (const QRect exposed : {QRect(200, 300, 200, 100), QRect(40, 450, 520, 3)}) {
        QImage image(exposed.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        // The target offset (0, 0) puts the exposed region's top-left corner at the image's
        // origin.
        card.render(&image, QPoint(), QRegion(exposed));
        // Samples the left, middle and right columns on the top and bottom rows, six points for
        // each region.
        for (const int x : {0, image.width() / 2, image.width() - 1}) {
            for (const int y : {0, image.height() - 1}) {
                EXPECT_EQ(image.pixelColor(x, y), Theme::surface())
                    << "at " << exposed.x() + x << "," << exposed.y() + y;
            }
        }
    }
}

// WCAG's relative luminance of an sRGB colour, and the contrast ratio of two colours.
double luminance(const QColor& colour) {
    // Linearises an sRGB channel: values up to 0.04045 are divided by 12.92, and the rest are
    // raised to 2.4. For example, 0.5 gives ((0.5 + 0.055) / 1.055)^2.4 ≈ 0.214.
    const auto linear = [](double channel) {
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
           0.0722 * linear(colour.blueF());
}

double contrast(const QColor& one, const QColor& other) {
    const double first = luminance(one);
    const double second = luminance(other);
    // The lighter colour goes over the darker one, both with 0.05 added, so the ratio is at least
    // 1. White against black gives 1.05 / 0.05 = 21.
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

// Tab to a painted button in a sheet shows where the focus is, as clearly as a focus mark has to
// be seen: pixels that change against what was there before by a contrast of at least 3:1, at
// least as many as half the button's outline.
TEST(Buttons, TabShowsAClearFocusMarkOnEveryPaintedButton) {
    testing::widgetApplication();
    QWidget window;
    window.resize(800, 500);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, testing::kHangGuardMs));
    auto* sheet = new Sheet(&window);
    auto* row = new QHBoxLayout(sheet);
    // The field comes first in the row and holds the focus before the first Tab, so no button has
    // the focus when the unfocused images are taken.
    auto* field = new QLineEdit(sheet);
    auto* secondary = new SecondaryButton(QStringLiteral("Cancel"), sheet);
    auto* primary = new PrimaryButton(QStringLiteral("Move to Trash"), sheet);
    auto* link = new LinkButton(QStringLiteral("Show All"), sheet);
    row->addWidget(field);
    row->addWidget(secondary);
    row->addWidget(primary);
    row->addWidget(link);
    sheet->open();
    field->setFocus();
    // Layouts settle before any grab, so the focused and unfocused images cover the same geometry.
    testing::settleLayouts(window);
    const auto look = [&](QPushButton* button) {
        // Grabbing from the window captures what lies behind the button too. Converting to RGB32
        // drops alpha, so the compared colours are opaque.
        return window.grab(QRect(button->mapTo(&window, QPoint(0, 0)), button->size()))
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    const std::vector<QPushButton*> buttons = {secondary, primary, link};
    std::vector<QImage> unfocused;
    for (QPushButton* button : buttons) {
        unfocused.push_back(look(button));
    }
    for (std::size_t index = 0; index < buttons.size(); ++index) {
        QPushButton* button = buttons[index];
        SCOPED_TRACE(button->metaObject()->className());
        // Presses Tab at most 10 times to reach the button. The ASSERT fails if Tab never gets
        // there.
        for (int tab = 0; tab < 10 && !button->hasFocus(); ++tab) {
            testing::desktopKey(Qt::Key_Tab);
        }
        ASSERT_TRUE(button->hasFocus());
        const QImage focused = look(button);
        ASSERT_EQ(focused.size(), unfocused[index].size());
        int marked = 0;
        for (int y = 0; y < focused.height(); ++y) {
            for (int x = 0; x < focused.width(); ++x) {
                if (contrast(focused.pixelColor(x, y), unfocused[index].pixelColor(x, y)) >= 3.0) {
                    ++marked;
                }
            }
        }
        // width + height is half of the perimeter 2 × (width + height). A 100 × 30 button, for
        // example, needs at least 130 changed pixels.
        EXPECT_GE(marked, button->width() + button->height());
    }
}

TEST(Sheet, EscapeClosesOnlyWhenDismissalIsAllowedAndOwnButtonsAlwaysClose) {
    testing::widgetApplication();
    QWidget window;
    window.show();
    bool allowed = false;
    QPointer<Sheet> sheet = new Sheet(&window);
    // The lambda is asked each time dismissal is tried. Capturing allowed by reference lets the
    // test change the answer later.
    sheet->setCanDismiss([&] { return allowed; });
    sheet->open();
    QTest::keyClick(sheet, Qt::Key_Escape);
    // The QPointer is still set, so the refused Escape neither deleted the sheet nor hid it.
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());

    // Return presses nothing: no button is a default.
    auto* button = new QPushButton(QStringLiteral("Act"), sheet);
    // With autoDefault off, no button becomes the default, so Return has nothing to press.
    button->setAutoDefault(false);
    int presses = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++presses; });
    QTest::keyClick(sheet, Qt::Key_Return);
    EXPECT_EQ(presses, 0);

    // It reads as a sheet drawn in its window, with no frame of its own: its own edge.
    EXPECT_FALSE(sheet->isWindow());
    sheet->setFixedSize(300, 200);
    QImage image(sheet->size(), QImage::Format_ARGB32_Premultiplied);
    sheet->render(&image);
    // The left column at x 0, the right column at x 299 and the bottom row at y 199 must share one
    // edge colour that differs from the background at the centre.
    const QColor edge = image.pixelColor(0, 100);
    EXPECT_NE(edge, Theme::background());
    EXPECT_EQ(image.pixelColor(150, 100), Theme::background());
    EXPECT_EQ(image.pixelColor(299, 100), edge);
    EXPECT_EQ(image.pixelColor(150, 199), edge);

    allowed = true;
    QTest::keyClick(sheet, Qt::Key_Escape);
    // The QPointer turns null once the sheet is deleted. TRY_EXPECT_TRUE waits because the
    // deletion can come later.
    TRY_EXPECT_TRUE(sheet.isNull());

    allowed = false;
    sheet = new Sheet(&window);
    sheet->setCanDismiss([&] { return allowed; });
    sheet->open();
    // dismiss() closes the sheet even while canDismiss answers false, so the sheet's own buttons
    // can always close it.
    sheet->dismiss();
    TRY_EXPECT_TRUE(sheet.isNull());
}

} // namespace
} // namespace tarvik::views
