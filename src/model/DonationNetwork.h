#pragma once
// One way to send a donation: a network entry of the donation sheet.

#include <string>

namespace tarvik::model {

struct DonationNetwork {
    std::string id;       // "evm"
    std::string title;    // "Ethereum & EVM"
    std::string networks; // "Ethereum, Arbitrum, BNB Chain"
    std::string coins;    // "USDT, USDC, ETH, BNB"
    std::string address;
    friend bool operator==(const DonationNetwork&, const DonationNetwork&) = default;
};

} // namespace tarvik::model
