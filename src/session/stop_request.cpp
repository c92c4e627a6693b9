#include "session/stop_request.h"

#include <atomic>

namespace velmora::session {
namespace {

std::atomic<int> g_stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free,
              "the handler may only touch a lock-free atomic");

extern "C" void recordStopSignal(int signal) {
    g_stopSignal.store(signal, std::memory_order_relaxed);
}

}  // namespace

int stopSignal() noexcept { return g_stopSignal.load(std::memory_order_relaxed); }

void throwIfStopRequested() {
    if (const int signal = stopSignal(); signal != 0) throw RunStopped{signal};
}

void clearStopRequest() noexcept { g_stopSignal.store(0, std::memory_order_relaxed); }

std::string signalName(int signal) {
    switch (signal) {
        case SIGINT:
            return "SIGINT";
        case SIGTERM:
            return "SIGTERM";
        default:
            return "Signal " + std::to_string(signal);
    }
}

StopOnSignals::StopOnSignals(AfterStop after) : m_after(after), m_before(stopSignal()) {
    struct sigaction action {};
    action.sa_handler = recordStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (int i = 0; i < 2; ++i) {
        struct sigaction current {};
        if (::sigaction(kSignals[i], nullptr, &current) != 0) continue;
        if (current.sa_handler == SIG_IGN) continue;  // ignored it was, ignored it stays
        m_installed[i] = ::sigaction(kSignals[i], &action, &m_previous[i]) == 0;
    }
}

StopOnSignals::~StopOnSignals() {
    for (int i = 0; i < 2; ++i) {
        if (m_installed[i]) ::sigaction(kSignals[i], &m_previous[i], nullptr);
    }
    const int signal = stopSignal();
    if (m_after == AfterStop::Redeliver && signal != 0 && signal != m_before) {
        clearStopRequest();
        ::raise(signal);
    }
}

}  // namespace velmora::session
