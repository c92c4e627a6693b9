#pragma once
// The criteria controls of the export dialog without the dialog (exporter::CriteriaControlSet:
// the option buttons, check boxes, postal-code boxes, date boxes and the export directory box),
// with a form that owns the message boxes, the scripted toolkit that answers them, and the
// dialog variables.

#include <string>

#include "export/export_criteria.h"
#include "ui/form.h"
#include "ui/scripted_toolkit.h"

namespace velmora::testing {

struct CriteriaPanel : exporter::CriteriaControlSet {
    ui::ScriptedToolkit toolkit;
    ui::Form form{toolkit, "SalesStatistic"};
    exporter::ExportCriteria criteria;
    exporter::CriteriaControls controls = controlsOf(form);

    CriteriaPanel() {
        optExport[0].setValue(true);
        optFileFormat[0].setValue(true);
    }

    void grouped() { optExport[0].setValue(true); }
    void detail() { optExport[1].setValue(true); }

    void addGroup(const std::string& shortName, const std::string& id, bool selected) {
        auto& t = criteria.GroupTable;
        const int32_t r = t.appendRow();
        t.setCell(r, exporter::group_column::kFlag, selected ? "-1" : "0");
        t.setCell(r, exporter::group_column::kShortName, shortName);
        t.setCell(r, exporter::group_column::kLongName, shortName + " lang");
        t.setCell(r, exporter::group_column::kGroupName, "G" + shortName);
        t.setCell(r, exporter::group_column::kGroupId, id);
    }

    void addClass(const std::string& description, const std::string& code, bool selected) {
        auto& t = criteria.ProdClsTable;
        const int32_t r = t.appendRow();
        t.setCell(r, exporter::class_column::kFlag, selected ? "-1" : "0");
        t.setCell(r, exporter::class_column::kDescription, description);
        t.setCell(r, exporter::class_column::kCode, code);
    }
};

}  // namespace velmora::testing
