#pragma once
// Stopping a run by SIGINT or SIGTERM without leaving anything behind.
//
// A signal handler may do almost nothing safely, so the one installed here only records which
// signal came (an atomic store). The run asks between its steps, between the sheet's lines and
// in the writers' loops (throwIfStopRequested); the exception it gets unwinds through the
// temporary files, which remove themselves, so a stopped run leaves neither a half-written
// workbook nor a hidden temporary one, and a workbook it was to replace stays as it was.
//
// StopOnSignals installs the handler for as long as it lives (not for a signal the process
// ignores: a run started with SIGINT ignored, in the background, keeps ignoring it) and puts the
// previous actions back when it goes. The handler is installed with SA_RESETHAND: a second
// signal of the same kind, while the run is still finishing its step, ends the process as it
// would have without the handler (a way out of a step that does not return soon, such as a
// connection attempt to a server that does not answer), and with SA_RESTART, so that a
// system call the signal interrupts goes on instead of failing the run with EINTR.
//
// What happens to a request when the guard goes:
//   Redeliver  the signal is raised again once the previous actions are back: an enclosing
//              guard records it, or the process ends by it as it would have (the window's run);
//   Keep       it stays recorded (stopSignal) until clearStopRequest (the command line, which
//              ends with exit code 128 + the signal).

#include <csignal>
#include <string>

namespace velmora::session {

// The exception a stopped run unwinds with: not a failure, nothing to report.
struct RunStopped {
    int signal = 0;
};

// The signal that asked to stop (SIGINT, SIGTERM), 0 when none did. Safe to ask at any time,
// from any thread.
int stopSignal() noexcept;
// Throws RunStopped when a stop has been asked for.
void throwIfStopRequested();
// Forgets a recorded request.
void clearStopRequest() noexcept;
// "SIGINT", "SIGTERM", else "Signal <n>".
std::string signalName(int signal);

class StopOnSignals {
public:
    enum class AfterStop { Redeliver, Keep };
    explicit StopOnSignals(AfterStop after);
    ~StopOnSignals();
    StopOnSignals(const StopOnSignals&) = delete;
    StopOnSignals& operator=(const StopOnSignals&) = delete;

private:
    static constexpr int kSignals[] = {SIGINT, SIGTERM};
    AfterStop m_after;
    int m_before = 0;  // the request recorded when the guard came
    struct sigaction m_previous[2]{};
    bool m_installed[2] = {false, false};
};

}  // namespace velmora::session
