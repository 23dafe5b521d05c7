#pragma once
// The card the simulators screen shows in place of its explanation: what a simulator device
// and a simulator runtime are, and that both are removed for good.

#include "views/look/Card.h"

namespace tarvik::views {

class SimulatorLegend : public Card {
    Q_OBJECT
public:
    explicit SimulatorLegend(QWidget* parent = nullptr);
};

} // namespace tarvik::views
