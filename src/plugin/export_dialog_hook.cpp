/*
 * Keeps the opener in one function-local static that is built on first use and stays empty until
 * the setter fills it.
 */
#include "plugin/export_dialog_hook.h"

namespace velmora::plugin {
namespace {
ExportDialogOpener& installedOpener() {
    static ExportDialogOpener opener;
    return opener;
}
}  // namespace

void setExportDialogOpener(ExportDialogOpener opener) { installedOpener() = std::move(opener); }

void openExportDialog() {
    if (const ExportDialogOpener& opener = installedOpener()) opener();
}

}  // namespace velmora::plugin
