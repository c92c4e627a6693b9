// SIGINT and SIGTERM while a StopOnSignals guard lives: recorded, not fatal; what happens when
// the guard goes (the signal raised again, or kept for the caller); a signal the process ignores
// stays ignored; a second signal ends the process as it would have. Each case runs in a child
// process of its own (the test process has no other threads then), which ends with _exit.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "session/stop_request.h"

namespace velmora::session {
namespace {

using AfterStop = StopOnSignals::AfterStop;

// Runs `body` in a child process with default signal actions; its wait status. The body's
// return value is the child's exit code.
template <typename Body>
int inChild(Body body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(SIGINT, SIG_DFL);
        ::signal(SIGTERM, SIG_DFL);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

bool endedBy(int status, int signal) { return WIFSIGNALED(status) && WTERMSIG(status) == signal; }
bool exitedWith(int status, int code) { return WIFEXITED(status) && WEXITSTATUS(status) == code; }

TEST(StopOnSignals, RecordsTheSignalAndPassesItOnAsAsked) {
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signalName(signal));
        // Redeliver without a guard around it: recorded, and once the guard goes the process
        // ends by the signal, as it would have without the guard.
        EXPECT_TRUE(endedBy(inChild([signal] {
                                {
                                    StopOnSignals guard(AfterStop::Redeliver);
                                    ::raise(signal);
                                    if (stopSignal() != signal) return 1;
                                    try {
                                        throwIfStopRequested();
                                        return 2;
                                    } catch (const RunStopped& stopped) {
                                        if (stopped.signal != signal) return 3;
                                    }
                                }
                                return 0;  // not reached: the signal ends the process
                            }),
                            signal));
        // Redeliver inside Keep (the run inside the command line): the outer guard records the
        // signal passed on, and the process lives.
        EXPECT_TRUE(exitedWith(inChild([signal] {
                                   StopOnSignals outer(AfterStop::Keep);
                                   {
                                       StopOnSignals inner(AfterStop::Redeliver);
                                       ::raise(signal);
                                   }
                                   return stopSignal() == signal ? 0 : 1;
                               }),
                               0));
        // A second signal while the first is being handled ends the process at once.
        EXPECT_TRUE(endedBy(inChild([signal] {
                                StopOnSignals guard(AfterStop::Keep);
                                ::raise(signal);
                                ::raise(signal);
                                return 0;
                            }),
                            signal));
    }
}

TEST(StopOnSignals, ASignalTheProcessIgnoresStaysIgnored) {
    EXPECT_TRUE(exitedWith(inChild([] {
                               ::signal(SIGINT, SIG_IGN);
                               {
                                   StopOnSignals guard(AfterStop::Redeliver);
                                   ::raise(SIGINT);
                                   if (stopSignal() != 0) return 1;
                               }
                               struct sigaction now {};
                               ::sigaction(SIGINT, nullptr, &now);
                               return now.sa_handler == SIG_IGN ? 0 : 2;
                           }),
                           0));
}

TEST(StopOnSignals, WithoutASignalNothingIsRecordedAndTheActionsComeBack) {
    struct sigaction before {};
    ::sigaction(SIGTERM, nullptr, &before);
    {
        StopOnSignals guard(AfterStop::Redeliver);
        EXPECT_EQ(stopSignal(), 0);
        EXPECT_NO_THROW(throwIfStopRequested());
    }
    struct sigaction after {};
    ::sigaction(SIGTERM, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}

}  // namespace
}  // namespace velmora::session
