#pragma once
// Every message box of the export dialog and its run, each with its identity (ui::MessageId),
// text, buttons, icon and title, defined here once. The texts are the German ones the users
// know, letter for letter; a caller adds only what varies (a file name, a date, the hints).

#include <string>

#include "ui/toolkit.h"

namespace velmora::exporter::boxes {

// The title of every refusal.
inline constexpr const char* kRefusedTitle = "Nicht möglich!";

// "Achtung:" with the hints about open criteria (OK / Cancel).
ui::MessageBoxRequest exportHints(const std::string& hints);
// A date box holding a text that is no date; `startDate` tells which box, `forms` the forms a
// date may take.
ui::MessageBoxRequest invalidDate(bool startDate, const std::string& typed,
                                  const std::string& forms);
ui::MessageBoxRequest startAfterEnd();
// The overwrite question for `file` (Yes / No / Cancel, No the default).
ui::MessageBoxRequest fileExists(const std::string& file);
ui::MessageBoxRequest fileChanged(const std::string& file);
ui::MessageBoxRequest fileNotDeletable(const std::string& file);
ui::MessageBoxRequest noData();
// The list does not fit one worksheet; `message` says why and what to do.
ui::MessageBoxRequest tooLarge(const std::string& message);
// Another run took the workbook's name; `description` is the failure's text that says so.
ui::MessageBoxRequest nameTaken(const std::string& description);
ui::MessageBoxRequest exported(const std::string& file);
ui::MessageBoxRequest viewMissing();
ui::MessageBoxRequest folderNotOpened(const std::string& folder);

}  // namespace velmora::exporter::boxes
