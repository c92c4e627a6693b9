#pragma once
// The seam between the Plugin object and the export dialog: the dialogs layer installs the
// function that shows the dialog modally over the host's desktop and returns when it is closed.
// Message 2 calls it; without one installed, Message 2 shows nothing.

#include <functional>

namespace velmora::plugin {

using ExportDialogOpener = std::function<void()>;

// Replaces the installed opener (an empty function removes it).
void setExportDialogOpener(ExportDialogOpener opener);

// Shows the export dialog through the installed opener; does nothing without one. Throws
// whatever the opener throws.
void openExportDialog();

}  // namespace velmora::plugin
