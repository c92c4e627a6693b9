/*
 * Builds the request for each message box as plain data; nothing is shown here, the caller passes
 * the result to its form. The functions fill in the varying text and go through one helper, most
 * refusals through a second one that fixes their button, icon and title.
 */
#include "export/message_boxes.h"

namespace velmora::exporter::boxes {
namespace {

// Sets every field in one place. Button1 is the default unless a caller names another, so a box
// whose first button would do harm has to say so.
ui::MessageBoxRequest box(ui::MessageId id, std::string text, ui::MsgButtons buttons,
                          ui::MsgIcon icon, std::string title,
                          ui::MsgDefault defaultButton = ui::MsgDefault::Button1) {
    ui::MessageBoxRequest request;
    request.id = id;
    request.text = std::move(text);
    request.buttons = buttons;
    request.icon = icon;
    request.title = std::move(title);
    request.defaultButton = defaultButton;
    return request;
}

// For messages that leave the user nothing to decide: one OK button, the exclamation icon and the
// shared title. A box with a title of its own calls the general helper instead.
ui::MessageBoxRequest refusal(ui::MessageId id, std::string text) {
    return box(id, std::move(text), ui::MsgButtons::OK, ui::MsgIcon::Exclamation, kRefusedTitle);
}

}  // namespace

ui::MessageBoxRequest exportHints(const std::string& hints) {
    // The hints arrive already joined by blank lines; only the heading is put before them.
    // CheckInput goes on only when the answer is OK.
    return box(ui::MessageId::ExportHints, "Hinweise für den Export:\r\n\r\n" + hints,
               ui::MsgButtons::OKCancel, ui::MsgIcon::Information, "Achtung:");
}

ui::MessageBoxRequest invalidDate(bool startDate, const std::string& typed,
                                  const std::string& forms) {
    // The text is quoted as typed, so the user can recognise the mistake, and the accepted forms
    // come from the caller, which uses the same list in periodInWords.
    return refusal(ui::MessageId::InvalidDate,
                   std::string(startDate ? "Das Startdatum" : "Das Enddatum") + " '" + typed +
                       "' ist kein gültiges Datum. Geben Sie es als " + forms + " ein.");
}

ui::MessageBoxRequest startAfterEnd() {
    return refusal(ui::MessageId::StartAfterEnd, "Das Startdatum muss vor dem Enddatum liegen!");
}

ui::MessageBoxRequest fileExists(const std::string& file) {
    // Button2 is the No button here, so confirming with the default does not choose to overwrite
    // the existing file. The text explains No because it does not end the export but picks an
    // unused file name.
    return box(ui::MessageId::FileExists,
               "Die Datei '" + file +
                   "' existiert bereits. Soll Sie überschrieben werden?\r\n\r\n"
                   "Wenn Sie <Nein> wählen, so wird ein Dateiname erzeugt, zu dem noch keine "
                   "Datei existiert und der Export durchgeführt.",
               ui::MsgButtons::YesNoCancel, ui::MsgIcon::Question,
               "Existierende Datei überschreiben?", ui::MsgDefault::Button2);
}

ui::MessageBoxRequest fileChanged(const std::string& file) {
    return refusal(
        ui::MessageId::FileChanged,
        "Die Datei '" + file + "' wurde inzwischen verändert; sie wird nicht überschrieben.");
}

ui::MessageBoxRequest fileNotDeletable(const std::string& file) {
    return refusal(ui::MessageId::FileNotDeletable,
                   "Die Datei '" + file + "' konnte nicht gelöscht werden!");
}

ui::MessageBoxRequest noData() {
    return box(ui::MessageId::NoData,
               "Es wurden keine Daten gefunden, die Ihren Kriterien entsprechen!",
               ui::MsgButtons::OK, ui::MsgIcon::Information, "Export abgebrochen");
}

ui::MessageBoxRequest tooLarge(const std::string& message) {
    // The text is passed through whole, since the limit and the advice depend on the caller's
    // case.
    return refusal(ui::MessageId::TooLarge, message);
}

ui::MessageBoxRequest nameTaken(const std::string& description) {
    return refusal(ui::MessageId::NameTaken, description);
}

ui::MessageBoxRequest exported(const std::string& file) {
    return box(ui::MessageId::Exported,
               "Die Umsatzdaten wurden entsprechend Ihren Angaben in die Datei\r\n'" + file +
                   "' exportiert!",
               ui::MsgButtons::OK, ui::MsgIcon::Information, "Information");
}

ui::MessageBoxRequest viewMissing() {
    // Same button and icon as a refusal, but with its own title, because here the export as such
    // is impossible, not one particular input.
    return box(ui::MessageId::ViewMissing,
               "Der View 'Q9000_SalesStatistic' existiert nicht auf der Datenbank! Setzen Sie "
               "sich bitte mit QBX in Verbindung.",
               ui::MsgButtons::OK, ui::MsgIcon::Exclamation, "Datenexport nicht möglich!");
}

ui::MessageBoxRequest folderNotOpened(const std::string& folder) {
    return refusal(ui::MessageId::FolderNotOpened,
                   "Der Ordner '" + folder + "' konnte nicht geöffnet werden.");
}

}  // namespace velmora::exporter::boxes
