#pragma once
// A fault run of the export dialog: the state before the press of "&Exportieren" (a workbook of
// an earlier export in the export directory, remembered criteria, the log), the press itself,
// and the checks of what the user sees and what is left afterwards.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "reliability_host.h"

namespace velmora::reliability {

class FaultRun {
public:
    // An export directory with the workbook of a first, successful export (so that the fault
    // run meets an existing file and answers the overwrite question with `answer`).
    FaultRun(std::shared_ptr<hostapi::Database> database, const fs::path& root,
             ui::MsgResult answer = ui::MsgResult::No,
             sheet::WorkbookFormat format = sheet::WorkbookFormat::Xls);

    // Presses "&Exportieren" once more.
    void press();

    // The error path: the error dialog for `procedure` with a German text containing
    // `fragment`, the progress line "Fehler: ...", input unlocked, the hourglass reset, no
    // success message, the export directory as it was (the log may have grown at its end, the
    // earlier workbook is kept byte for byte, also when the answer was to overwrite it), the
    // settings file as it was, no more open files or threads than after the first export.
    void expectErrorPath(const std::string& procedure, const std::string& fragment);
    // The parts of it: what the user sees, and what is left on disk.
    void expectUserSawError(const std::string& procedure, const std::string& fragment);
    void expectDiskAsBefore();
    // A successful export after all: a new workbook beside the earlier one.
    void expectSuccess();

    fs::path exportDir;
    fs::path settingsDir;
    std::unique_ptr<HostUnderTest> host;
    ui::ScriptedToolkit toolkit;
    std::unique_ptr<dialogs::SalesStatistic> dialog;
    std::string firstWorkbook;   // file name of the first export
    FolderContent exportBefore;  // the export directory before the fault run
    std::string settingsBefore;  // the settings file before the fault run
    int errorsBefore = 0;
    size_t boxesBefore = 0;
    size_t filesBefore = 0;  // open files and threads of the process after the first export
    size_t threadsBefore = 0;
};

}  // namespace velmora::reliability
