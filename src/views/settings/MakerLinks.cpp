/*
 * Turns the build's link settings into QStrings for the screens. The site host comes from the
 * update checker's build settings, and the other addresses come from compile-time macros. The page
 * helpers format whatever host they are given.
 */
#include "views/settings/MakerLinks.h"

#include "services/UpdateChecker.h"

namespace tarvik::views::MakerLinks {

QString siteHost() {
    // Read on the first call and kept for the life of the process, so later calls return the same
    // string.
    static const QString host =
        QString::fromStdString(services::UpdateChecker::Settings::fromBuild().host);
    return host;
}

QString termsPage(const QString& host) {
    return QStringLiteral("https://%1/terms/").arg(host);
}

QString sitePage(const QString& host) {
    return QStringLiteral("https://%1/").arg(host);
}

QString supportMail() {
    return QStringLiteral("mailto:%1?subject=Tarvik%20for%20Mac")
        .arg(QStringLiteral(TARVIK_SUPPORT_EMAIL));
}

QString youTube() {
    return QStringLiteral(TARVIK_LINK_YOUTUBE);
}
QString tikTok() {
    return QStringLiteral(TARVIK_LINK_TIKTOK);
}
QString telegram() {
    return QStringLiteral(TARVIK_LINK_TELEGRAM);
}
QString xAccount() {
    return QStringLiteral(TARVIK_LINK_X);
}

QString donationPage() {
    return siteHost() + QStringLiteral("/donate");
}

const std::array<model::DonationNetwork, 5>& donationNetworks() {
    // Built on first use. The order here is the order of the donation sheet's segments.
    static const std::array<model::DonationNetwork, 5> networks = {{
        {"evm", "Ethereum & EVM", "Ethereum, Arbitrum, BNB Chain", "USDT, USDC, ETH, BNB",
         TARVIK_DONATION_EVM},
        {"tron", "Tron", "Tron (TRC-20)", "USDT, TRX", TARVIK_DONATION_TRON},
        {"solana", "Solana", "Solana", "USDT, USDC, SOL", TARVIK_DONATION_SOLANA},
        {"ton", "TON", "TON", "USDT, TON", TARVIK_DONATION_TON},
        {"btc", "Bitcoin", "Bitcoin", "BTC", TARVIK_DONATION_BTC},
    }};
    return networks;
}

} // namespace tarvik::views::MakerLinks
