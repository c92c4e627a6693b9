#pragma once
// The host session of the window: like host_session.h, but the server hands out the window's
// desktop (input lock, centring, pop-up menu) and error dialog before the plug-ins are loaded,
// so that message 1 already gives them to the plug-in. Needs a running QApplication.

#include <memory>
#include <string>

#include "host/host_session.h"

namespace velmora::host::qt {

class QtDesktop;
class QtErrorBox;

struct HostWindowSession {
    std::unique_ptr<HostSession> session;
    std::shared_ptr<QtDesktop> desktop;
    std::shared_ptr<QtErrorBox> errorBox;
    std::string databaseText;  // the database's location as shown (passwords masked)
};

// `databaseLocation` empty: the configured database; when that is the demo database, it is
// generated first if it does not exist yet. Throws Failure as buildHostSession does.
HostWindowSession buildHostWindowSession(const HostSessionOptions& options,
                                         const std::string& databaseLocation);

// `velmora` without a subcommand: builds the session, shows the main window and runs the
// event loop; returns the program's exit code.
int runHostWindow(int& argc, char** argv, const HostSessionOptions& options,
                  const std::string& databaseLocation);

}  // namespace velmora::host::qt
