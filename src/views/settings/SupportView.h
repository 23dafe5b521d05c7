#pragma once
// The donation sheet: the maker's receiving address on one of five networks, as selectable text
// and as a QR code, with a button that copies it whole. Opened after the first cleanup that
// freed space (its title names the amount) or on request. It reads nothing of the model and
// changes no stored data.

#include "model/DonationNetwork.h"
#include "views/look/Sheet.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

class QLabel;
class QPushButton;

namespace tarvik::views {

class SecondaryButton;
class SegmentedControl;

class SupportView : public Sheet {
    Q_OBJECT
public:
    // freed: the bytes the cleanup that led to the offer freed; nothing when opened on request.
    explicit SupportView(std::optional<std::int64_t> freed, QWidget* parent = nullptr);

    // The networks in the order of their segments.
    static const std::array<model::DonationNetwork, 5>& allNetworks();
    // An address as the sheet lays it out: from 53 user-perceived characters on, split in two
    // lines (the first takes the extra character of an odd count).
    static QString displayed(const QString& address);

    const model::DonationNetwork& network() const { return m_network; }
    // Shows another network, as choosing its segment does.
    void chooseNetwork(int index);

private:
    void showNetwork();
    void copyAddress();

    std::optional<std::int64_t> m_freed;
    model::DonationNetwork m_network;
    bool m_copied = false;

    SegmentedControl* m_picker;
    QWidget* m_qrCode;
    QLabel* m_networks;
    QLabel* m_coins;
    QLabel* m_address;
    SecondaryButton* m_copy;
};

} // namespace tarvik::views
