/*
 * Keeps the input lock as a plain flag beside two running counters, so one enable ends several
 * disables.
 */
#include "host/desktop.h"

namespace velmora::host {

void Desktop::DisableUserInput() {
    m_inputDisabled = true;
    ++m_disableCount;
}

void Desktop::EnableUserInput() {
    m_inputDisabled = false;
    ++m_enableCount;
}

}  // namespace velmora::host
