#pragma once
// The maker's addresses the screens show: the web site (the update site's host), the support
// e-mail, the accounts on outside services and the donation addresses. All are settings of the
// build (CMake cache variables), so a release sets the real ones in one place.

#include "model/DonationNetwork.h"

#include <QString>

#include <array>

namespace tarvik::views::MakerLinks {

// The maker's web site host ("example.com"), the host of the product page.
QString siteHost();
// "https://HOST/terms/", "https://HOST/": pages of the maker's site at host.
QString termsPage(const QString& host);
QString sitePage(const QString& host);
// "mailto:ADDRESS?subject=Tarvik%20for%20Mac".
QString supportMail();
QString youTube();
QString tikTok();
QString telegram();
QString xAccount();
// "HOST/donate": where the donation addresses are also published, written without a scheme.
QString donationPage();

// The five networks of the donation sheet, in the order of its segments.
const std::array<model::DonationNetwork, 5>& donationNetworks();

} // namespace tarvik::views::MakerLinks
