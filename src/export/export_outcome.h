#pragma once
// How one press of "&Exportieren" ended, recorded by the run where it happens, so that a front
// end (the command line's exit code, a test) reads it rather than the boxes shown.

namespace velmora::exporter {

enum class ExportOutcome {
    NotRun,        // nothing pressed yet
    Written,       // the workbook has its name
    InputRefused,  // the criteria were refused (a text that is no date, start after end)
    HintsRefused,  // the hints about open criteria were cancelled
    NoDirectory,   // no export directory was chosen
    FileExists,    // the overwrite question was cancelled: the file stays, nothing written
    FileKept,      // the file found could not or may not be replaced (it cannot be deleted, was
                   // changed meanwhile, or another run took the name): it stays
    NoData,        // no data for the criteria
    TooLarge,      // the list does not fit one worksheet of the format
    Failed,        // a failure stopped the run; the host's error dialog said which
    Stopped,       // SIGINT or SIGTERM stopped the run (session::stopSignal tells which)
};

}  // namespace velmora::exporter
