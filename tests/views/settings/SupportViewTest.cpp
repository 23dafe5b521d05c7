// The donation sheet: its two variants, the network picker with the copy button, every
// network's address copied whole and byte for byte, and the two-line display of long addresses.

#include "views/settings/SupportView.h"

#include "../ViewsTestKit.h"
#include "SettingsTestKit.h"

#include "views/look/Buttons.h"
#include "views/look/SegmentedControl.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

namespace tarvik::views {
namespace {

// A real mouse click at the centre of the segment goes through the picker's own handling, as a
// user's click would.
void choose(SupportView& sheet, int index) {
    auto* picker = sheet.findChild<SegmentedControl*>("support.network");
    QTest::mouseClick(picker, Qt::LeftButton, {}, picker->segmentRect(index).center());
}

// The copy button's label, which switches between "Copy Address" and "Copied".
QString copyText(SupportView& sheet) {
    return sheet.findChild<SecondaryButton*>("support.copy")->text();
}

// No amount means the sheet was opened on request. The close button is then the primary one and
// says "Done".
TEST(SupportView, OnRequestItInvitesAndClosesWithDone) {
    testing::widgetApplication();
    SupportView sheet(std::nullopt);
    EXPECT_EQ(sheet.findChild<QLabel*>("support.title")->text(), "Support Tarvik");
    EXPECT_EQ(sheet.findChild<QPushButton*>("support.close")->text(), "Done");
    EXPECT_TRUE(sheet.findChild<PrimaryButton*>("support.close"));
}

// An amount means the sheet follows a cleanup. 1,500,000,000 bytes are shown as "1.5 GB" in
// decimal units, the close button is a secondary "Not Now", and zero still gets a title.
TEST(SupportView, AfterACleanupItNamesTheAmountAndClosesWithNotNow) {
    testing::widgetApplication();
    SupportView sheet(std::int64_t{1'500'000'000});
    EXPECT_EQ(sheet.findChild<QLabel*>("support.title")->text(), "1.5 GB freed. Support Tarvik?");
    EXPECT_EQ(sheet.findChild<QPushButton*>("support.close")->text(), "Not Now");
    EXPECT_TRUE(sheet.findChild<SecondaryButton*>("support.close"));
    SupportView nothing(std::int64_t{0});
    EXPECT_EQ(nothing.findChild<QLabel*>("support.title")->text(),
              "0 bytes freed. Support Tarvik?");
}

// The sheet opens on the first network, evm, with its QR code visible.
TEST(SupportView, OpensOnEvmAndCopiedLastsUntilAnotherNetworkIsChosen) {
    testing::widgetApplication();
    SupportView sheet(std::nullopt);
    sheet.show();
    EXPECT_EQ(sheet.network().id, "evm");
    EXPECT_EQ(sheet.findChild<QLabel*>("support.networks")->text(),
              "Ethereum, Arbitrum, BNB Chain");
    EXPECT_EQ(sheet.findChild<QLabel*>("support.coins")->text(), "USDT, USDC, ETH, BNB");
    EXPECT_TRUE(sheet.findChild<QWidget*>("support.qrCode")->isVisibleTo(&sheet));
    EXPECT_EQ(copyText(sheet), "Copy Address");

    sheet.findChild<SecondaryButton*>("support.copy")->click();
    EXPECT_EQ(copyText(sheet), "Copied");
    // Choosing the segment that is already chosen keeps "Copied". Only a different network resets
    // the label.
    choose(sheet, 0); // the chosen segment again
    EXPECT_EQ(copyText(sheet), "Copied");
    // Segment 2 is solana in the picker's order: evm, tron, solana, ton, btc.
    choose(sheet, 2);
    EXPECT_EQ(sheet.network().id, "solana");
    EXPECT_EQ(copyText(sheet), "Copy Address");
    EXPECT_EQ(sheet.findChild<QLabel*>("support.coins")->text(), "USDT, USDC, SOL");
}

// A wrong address loses someone's money: each one reaches the clipboard exactly as the build
// set it, whatever the sheet shows.
TEST(SupportView, EveryNetworkCopiesItsAddressByteForByte) {
    testing::widgetApplication();
    // The expected addresses come from build-time macros. The list is in the same order as the
    // picker's segments, which the loop relies on when it uses each index as a segment.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"evm", TARVIK_DONATION_EVM},       {"tron", TARVIK_DONATION_TRON},
        {"solana", TARVIK_DONATION_SOLANA}, {"ton", TARVIK_DONATION_TON},
        {"btc", TARVIK_DONATION_BTC},
    };
    SupportView sheet(std::nullopt);
    sheet.show();
    // A network added to the sheet without an entry here fails this count.
    ASSERT_EQ(SupportView::allNetworks().size(), expected.size());
    for (std::size_t index = 0; index < expected.size(); ++index) {
        SCOPED_TRACE(expected[index].first);
        // Clearing the clipboard first means a leftover address from the previous network cannot
        // pass the check.
        QGuiApplication::clipboard()->clear();
        choose(sheet, static_cast<int>(index));
        ASSERT_EQ(sheet.network().id, expected[index].first);
        sheet.findChild<SecondaryButton*>("support.copy")->click();
        // The comparison is made on the UTF-8 bytes, so any added, dropped or changed character
        // fails it.
        const QByteArray copied = QGuiApplication::clipboard()->text().toUtf8();
        EXPECT_EQ(std::string(copied.constData(), static_cast<std::size_t>(copied.size())),
                  expected[index].second);
        // The label shows displayed(), which may split the address over two lines, while the
        // clipboard gets it whole.
        EXPECT_EQ(sheet.findChild<QLabel*>("support.address")->text(),
                  SupportView::displayed(QString::fromStdString(expected[index].second)));
    }
}

// Up to 52 characters are shown as they are. From 53 on, the address is split into two lines with
// the larger half first: 53 becomes 27 and 26, and 54 becomes 27 and 27.
TEST(SupportView, LongAddressesAreShownInTwoLinesFromFiftyThreeCharacters) {
    const QString fiftyTwo(52, QLatin1Char('a'));
    EXPECT_EQ(SupportView::displayed(fiftyTwo), fiftyTwo);
    const QString fiftyThree = QString(27, QLatin1Char('b')) + QString(26, QLatin1Char('c'));
    EXPECT_EQ(SupportView::displayed(fiftyThree),
              QString(27, QLatin1Char('b')) + "\n" + QString(26, QLatin1Char('c')));
    const QString fiftyFour = QString(27, QLatin1Char('d')) + QString(27, QLatin1Char('e'));
    EXPECT_EQ(SupportView::displayed(fiftyFour),
              QString(27, QLatin1Char('d')) + "\n" + QString(27, QLatin1Char('e')));
    // Characters as people count them: an accent joined to its letter is one.
    const QString accented = QString(51, QLatin1Char('f')) + QStringLiteral("e\u0301");
    // Here 51 letters, an "e" and a combining accent make 53 code units but 52 characters, so the
    // text stays on one line.
    EXPECT_EQ(SupportView::displayed(accented), accented);
}

TEST(SupportView, ReturnClosesTheSheet) {
    testing::widgetApplication();
    // A QPointer turns null if the sheet is deleted. The check below accepts either a deleted
    // sheet or a hidden one.
    QPointer<SupportView> sheet = new SupportView(std::nullopt);
    sheet->open();
    QTest::keyClick(sheet, Qt::Key_Return);
    TRY_EXPECT_TRUE(!sheet || !sheet->isVisible());
}

} // namespace
} // namespace tarvik::views
