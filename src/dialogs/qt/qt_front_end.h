#pragma once
// The plug-in's dialogs under Qt, as the plug-in object opens them: the Qt toolkit, the one
// address search dialog, and the directory chooser of the support library.

namespace velmora::dialogs::qt {

// True when a Qt widget application is running (the host's window); without one the dialogs
// cannot be shown.
bool widgetsAvailable();

// Installs QFileDialog::getExistingDirectory as SupportServices' directory chooser; it opens at
// the current export directory, else at the home folder.
void installDirectoryChooser();

// Creates the export dialog, shows it modally over the host's main window and returns when it
// has been closed. Does nothing without a widget application. Throws what the showing throws.
void showExportDialog();

}  // namespace velmora::dialogs::qt
