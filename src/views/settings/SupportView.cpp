/*
 * Builds the donation sheet: a header whose title names the freed amount when one is given, a
 * segmented picker of the networks, and a row with the chosen network's QR code, fields and
 * address beside a copy button, then a warning and a footer. The constructor only lays widgets out
 * and ends by calling showNetwork, which fills every network-dependent widget from m_network and
 * m_copied. chooseNetwork and copyAddress change just those two members and call showNetwork
 * again, so the widgets are redrawn from the same state rather than patched one by one.
 */
#include "views/settings/SupportView.h"

#include "app/Clipboard.h"
#include "model/Graphemes.h"
#include "model/QRCode.h"
#include "views/look/Buttons.h"
#include "views/look/NoteBanner.h"
#include "views/look/SegmentedControl.h"
#include "views/look/SymbolTile.h"
#include "views/look/Texts.h"
#include "views/look/Theme.h"
#include "views/settings/MakerLinks.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <string>

namespace tarvik::views {

namespace {

// Pixel sizes: the sheet is kWidth wide and at least kMinimumHeight tall, and the QR image sits in
// a kQRSide square with kQRPadding of white card on every side, so the QR widget is 168 + 2 × 10 =
// 188 pixels square. kSplitFrom is the cluster count from which displayed() breaks an address in
// two.
constexpr int kWidth = 720;
constexpr int kMinimumHeight = 500;
constexpr int kQRSide = 168;
constexpr int kQRPadding = 10;
constexpr std::size_t kSplitFrom = 53;

// The QR code of an address on its white card; drawn module for module (no smoothing).
class QRCodeView final : public QWidget {
public:
    // Fixed, so the layout never stretches the card and the code stays square.
    explicit QRCodeView(QWidget* parent) : QWidget(parent) {
        setFixedSize(kQRSide + 2 * kQRPadding, kQRSide + 2 * kQRPadding);
    }

    // False when the text can't be encoded: then nothing is shown.
    bool setText(const std::string& text) {
        // Nothing to draw when encoding fails or gives an empty matrix; the old image is dropped
        // so a previous network's code can't remain on screen.
        const std::optional<model::QRMatrix> matrix = model::QRCode::matrix(text);
        if (!matrix || matrix->width <= 0) {
            m_image = {};
            return false;
        }
        // The image gets a whole number of pixels per module, from the factor model::QRCode gives
        // for fitting matrix->width modules into kQRSide; each dark module becomes one
        // factor-by-factor black square on white.
        const int factor = model::QRCode::scaleFactor(matrix->width, kQRSide);
        const int side = matrix->width * factor;
        QImage image(side, side, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        for (int y = 0; y < matrix->width; ++y) {
            for (int x = 0; x < matrix->width; ++x) {
                if (matrix->isDark(x, y)) {
                    painter.fillRect(x * factor, y * factor, factor, factor, Qt::black);
                }
            }
        }
        painter.end();
        m_image = std::move(image);
        update();
        return true;
    }

protected:
    // Layers: the white rounded card, then the code inset by kQRPadding and scaled into the
    // kQRSide square, then the hairline outline. The half-pixel inset puts the 1-pixel outline on
    // pixel centres so it is drawn inside the widget.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(card, 14, 14);
        // Nearest-neighbour scaling keeps every module sharp.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(QRect(kQRPadding, kQRPadding, kQRSide, kQRSide), m_image);
        painter.setPen(QPen(Theme::hairline(), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(card, 14, 14);
    }

private:
    QImage m_image;
};

// One field of the details column: its title above its value.
QWidget* labeled(const QString& title, QLabel*& value, QWidget* parent) {
    // Points the caller's value pointer at the new value label so the caller can fill it later;
    // the title above it is smaller, demi-bold and in the secondary colour.
    auto* field = new QWidget(parent);
    auto* layout = new QVBoxLayout(field);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(styledLabel(title, 11.5, QFont::DemiBold, Theme::secondaryText(), field));
    value = styledLabel(QString(), 13.5, QFont::Medium, Theme::text(), field);
    layout->addWidget(value);
    return field;
}

} // namespace

// The array MakerLinks::donationNetworks returns, by reference; its order is the order of the
// segments and of the indices chooseNetwork takes.
const std::array<model::DonationNetwork, 5>& SupportView::allNetworks() {
    return MakerLinks::donationNetworks();
}

// Counts the clusters model::Graphemes returns, not bytes or UTF-16 units, so a split never falls
// inside one. Below kSplitFrom clusters the address is returned as is. Otherwise a line break goes
// before cluster (n + 1) / 2: 54 clusters split at 27, giving 27 and 27; 55 split at 28, giving 28
// and 27.
QString SupportView::displayed(const QString& address) {
    const std::vector<std::string> characters = model::Graphemes::clusters(address.toStdString());
    if (characters.size() < kSplitFrom) {
        return address;
    }
    const std::size_t split = (characters.size() + 1) / 2;
    std::string shown;
    for (std::size_t index = 0; index < characters.size(); ++index) {
        if (index == split) {
            shown += '\n';
        }
        shown += characters[index];
    }
    return qs(shown);
}

// m_network starts as the first network and m_copied as false, so the showNetwork at the end of
// the constructor shows that network with the copy prompt.
SupportView::SupportView(std::optional<std::int64_t> freed, QWidget* parent)
    : Sheet(parent), m_freed(freed), m_network(allNetworks().front()) {
    setObjectName(QStringLiteral("support"));
    setFixedWidth(kWidth);
    setMinimumHeight(kMinimumHeight);

    auto* sheet = new QVBoxLayout(this);
    sheet->setContentsMargins(24, 24, 24, 24);
    sheet->setSpacing(18);

    // Header.
    const QString title =
        m_freed ? text("%@ freed. Support Tarvik?",
                       "Title of the donation sheet after a cleanup; the argument is the amount",
                       {byteCount(*m_freed).toStdString()})
                : text("Support Tarvik", "Title of the donation sheet");
    // The window title and the heading share one text: with m_freed it names the amount formatted
    // by byteCount, else it is the plain invitation title.
    setWindowTitle(title);
    auto* header = new QHBoxLayout;
    header->setSpacing(14);
    header->addWidget(new SymbolTile(QStringLiteral("heart.fill"), this), 0, Qt::AlignTop);
    auto* words = new QVBoxLayout;
    words->setSpacing(4);
    QLabel* heading = styledLabel(title, 20, QFont::Bold, Theme::text(), this);
    heading->setObjectName(QStringLiteral("support.title"));
    heading->setWordWrap(true);
    words->addWidget(heading);
    QLabel* invitation = styledLabel(
        text("Tarvik is free: no ads, no tracking, no subscription. If it saved you space "
             "or time, you can thank the developer with crypto. Any amount helps keep it "
             "free.",
             "Text of the donation sheet"),
        13, QFont::Normal, Theme::secondaryText(), this);
    invitation->setWordWrap(true);
    words->addWidget(invitation);
    header->addLayout(words, 1);
    sheet->addLayout(header);

    // Network picker.
    QStringList titles;
    // One segment per network, titled in allNetworks order, so a segment's index is an index into
    // that array.
    for (const auto& network : allNetworks()) {
        titles.append(qs(network.title));
    }
    m_picker = new SegmentedControl(titles, this);
    m_picker->setObjectName(QStringLiteral("support.network"));
    m_picker->setAccessibleName(text("Network", "Label of the donation network picker"));
    connect(m_picker, &SegmentedControl::activated, this, &SupportView::chooseNetwork);
    sheet->addWidget(m_picker);

    // Address row.
    auto* addressRow = new QHBoxLayout;
    addressRow->setSpacing(20);
    m_qrCode = new QRCodeView(this);
    m_qrCode->setObjectName(QStringLiteral("support.qrCode"));
    addressRow->addWidget(m_qrCode, 0, Qt::AlignVCenter);
    auto* details = new QVBoxLayout;
    details->setSpacing(10);
    details->addWidget(labeled(text("Network", "Field of the donation sheet"), m_networks, this));
    details->addWidget(labeled(
        text("Send", "Donation sheet: label above the coins that can be sent on the chosen "
                     "network, like “USDC or USDT”; a label naming what to send, not a button"),
        m_coins, this));
    // labeled has just set m_networks and m_coins through its reference parameter, so they can be
    // named here.
    m_networks->setObjectName(QStringLiteral("support.networks"));
    m_coins->setObjectName(QStringLiteral("support.coins"));
    auto* addressBlock = new QVBoxLayout;
    addressBlock->setSpacing(4);
    addressBlock->addWidget(styledLabel(text("Address", "Field of the donation sheet"), 11.5,
                                        QFont::DemiBold, Theme::secondaryText(), this));
    m_address = plainLabel(QString(), this);
    m_address->setObjectName(QStringLiteral("support.address"));
    // The address is set in the system's fixed-width font, selectable by mouse and allowed to
    // wrap; displayed() already breaks long ones into two even lines.
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(13);
    m_address->setFont(mono);
    m_address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_address->setWordWrap(true);
    addressBlock->addWidget(m_address);
    details->addLayout(addressBlock);
    // Text and symbol stay empty here; showNetwork sets them from m_copied.
    m_copy = new SecondaryButton(QString(), this);
    m_copy->setObjectName(QStringLiteral("support.copy"));
    m_copy->setAutoDefault(false);
    connect(m_copy, &QPushButton::clicked, this, &SupportView::copyAddress);
    details->addWidget(m_copy, 0, Qt::AlignLeft);
    addressRow->addLayout(details, 1);
    sheet->addLayout(addressRow);

    sheet->addWidget(new NoteBanner(text("Send only on the networks listed above. Coins sent on "
                                         "another network can't be recovered.",
                                         "Warning of the donation sheet"),
                                    NoteBanner::Tone::warning, this));

    // Footer.
    auto* footer = new QHBoxLayout;
    QLabel* published =
        styledLabel(text("The same addresses are on %@.",
                         "Footer of the donation sheet; the argument is the maker's donation page",
                         {MakerLinks::donationPage().toStdString()}),
                    11.5, QFont::Normal, Theme::secondaryText(), this);
    footer->addWidget(published);
    footer->addStretch(1);
    // After a cleanup the offer is declined, which is no call to action; on request it is done.
    QPushButton* close =
        m_freed ? static_cast<QPushButton*>(
                      new SecondaryButton(text("Not Now", "Closes the donation sheet"), this))
                : new PrimaryButton(text("Done", "Closes the donation sheet"), this);
    // The static_cast above gives the conditional's two branch types, SecondaryButton and
    // PrimaryButton, the one type they share. Either button is made the default one and dismisses
    // the sheet.
    close->setAutoDefault(false);
    close->setObjectName(QStringLiteral("support.close"));
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &Sheet::dismiss);
    footer->addWidget(close);
    sheet->addLayout(footer);
    sheet->addStretch(1);

    // Fills every network-dependent widget, which the constructor left empty.
    showNetwork();
}

// Out-of-range indices and the network already shown are ignored, so picking the current segment
// again keeps the Copied state. Otherwise the picker is moved to the index too, which matters when
// the call comes from outside the control, and Copied is cleared because it described the previous
// address.
void SupportView::chooseNetwork(int index) {
    const auto& networks = allNetworks();
    if (index < 0 || index >= static_cast<int>(networks.size()) ||
        networks[static_cast<std::size_t>(index)] == m_network) {
        return;
    }
    m_network = networks[static_cast<std::size_t>(index)];
    m_picker->setCurrentIndex(index);
    m_copied = false;
    showNetwork();
}

void SupportView::showNetwork() {
    m_networks->setText(qs(m_network.networks));
    m_coins->setText(qs(m_network.coins));
    m_address->setText(displayed(qs(m_network.address)));
    // m_qrCode is held as a plain QWidget because QRCodeView is local to this file; the cast
    // reaches setText, whose result hides the code when the address can't be encoded.
    m_qrCode->setVisible(static_cast<QRCodeView*>(m_qrCode)->setText(m_network.address));
    m_qrCode->setAccessibleName(text("QR code of the %@ address",
                                     "Accessibility label of the donation QR code",
                                     {m_network.title}));
    // The button switches between the copy prompt and a Copied confirmation with a check mark;
    // updateGeometry lets the layout resize it for the new text.
    m_copy->setText(m_copied ? text("Copied", "The donation address was copied")
                             : text("Copy Address", "Button of the donation sheet"));
    m_copy->setSymbol(m_copied ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc"));
    m_copy->updateGeometry();
}

void SupportView::copyAddress() {
    // The whole address, never the two lines it may be shown in.
    app::SystemClipboard().setText(qs(m_network.address));
    // Stays set until another network is chosen; copying again changes nothing further on screen.
    m_copied = true;
    showNetwork();
}

} // namespace tarvik::views
