// Compiled into the plug-in library itself (not into velmora_ui_qt): when the host opens the
// library, this installs the Qt export dialog as what message 2 shows.
#include "plugin/export_dialog_hook.h"
#include "ui/qt/qt_front_end.h"

namespace {

const bool kOpenerInstalled = [] {
    velmora::plugin::setExportDialogOpener([] { velmora::ui::qt::showExportDialog(); });
    return true;
}();

}  // namespace
