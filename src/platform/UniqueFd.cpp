#include "platform/UniqueFd.h"

#include "platform/DescriptorBudget.h"

#include <unistd.h>

namespace tarvik::platform {

void UniqueFd::reset(int fd) {
    if (m_fd >= 0) {
        ::close(m_fd);
        // Walks waiting for a descriptor try again.
        DescriptorBudget::descriptorClosed();
    }
    m_fd = fd;
}

} // namespace tarvik::platform
