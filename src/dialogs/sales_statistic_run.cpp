// The export run's procedures of the export dialog: each forwards to the dialog's
// exporter::ExportRun, which works on the dialog's own controls.
#include "dialogs/sales_statistic.h"

#include "export/run/sheet_row_writer.h"

namespace velmora::dialogs {

// Index is the button's place in cmdFunctions: 0 is "&Exportieren", 1 is "&Schließen". Telling
// them apart is left to m_run.
void SalesStatistic::cmdFunctions_Click(int16_t Index) { m_run.cmdFunctions_Click(Index); }

// FileName is passed on by reference, so whatever the run writes to it reaches the caller.
bool SalesStatistic::ExportData(std::string& FileName) { return m_run.ExportData(FileName); }

std::string SalesStatistic::GetTarget() { return m_run.GetTarget(); }

std::string SalesStatistic::SetNewTarget() { return m_run.SetNewTarget(); }

void SalesStatistic::Command1_Click() { m_run.Command1_Click(); }

// Five of the parameters are strings, several of them side by side. The compiler does not notice a
// swap, so keep the order the same here and in the generator.
bool SalesStatistic::generateExcelFile(const std::string& MainSql,
                                       const std::string& ClassAmountSql,
                                       const std::string& TargetFile, int16_t OutputForm,
                                       const Value& Headline, const std::string& TargetDir,
                                       const std::string& ClassListSql) {
    return m_run.generator().generateExcelFile(MainSql, ClassAmountSql, TargetFile, OutputForm,
                                               Headline, TargetDir, ClassListSql);
}

void SalesStatistic::InsertLineInSpread(hostapi::Recordset& rsMain,
                                        hostapi::Recordset* rsClassAmounts, int16_t OutputForm) {
    // A new writer is made for each line, working on the form's sheet and on the classes of the
    // current run. rsClassAmounts is handed on as a pointer, null included.
    exporter::SheetRowWriter(fpSpread1, criteria.SelProdClses)
        .InsertLineInSpread(rsMain, rsClassAmounts, OutputForm);
}

void SalesStatistic::InitializeLst() { m_run.progress().InitializeLst(); }

// Goes to the same progress object as InitializeLst and InfoReady.
void SalesStatistic::InfoLine(const std::string& Text, bool ReplaceLast) {
    m_run.progress().InfoLine(Text, ReplaceLast);
}

void SalesStatistic::InfoReady() { m_run.progress().InfoReady(); }

}  // namespace velmora::dialogs
