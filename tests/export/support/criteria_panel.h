#pragma once
// The criteria controls of the export dialog without the dialog: the option buttons, check
// boxes, postal-code boxes, date boxes and the export directory box, with a form that owns the
// message boxes, the scripted toolkit that answers them, and the dialog variables.

#include <string>

#include "export/export_criteria.h"
#include "ui/check_box.h"
#include "ui/control_array.h"
#include "ui/date_box.h"
#include "ui/form.h"
#include "ui/option_button.h"
#include "ui/option_group.h"
#include "ui/scripted_toolkit.h"
#include "ui/text_box.h"

namespace velmora::testing {

struct CriteriaPanel {
    ui::ScriptedToolkit toolkit;
    ui::Form form{toolkit, "SalesStatistic"};
    ui::ControlArray<ui::OptionButton, 2> optExport{"optExport"};
    ui::OptionGroup exportGroup;
    ui::CheckBox chkGrpIndipendent;
    ui::CheckBox chkSpecProdClsSums;
    ui::CheckBox chkNoHeadline;
    ui::ControlArray<ui::TextBox, 2> txtPLZ{"txtPLZ"};
    ui::ControlArray<ui::DateBox, 2> Dates{"Dates"};
    ui::TextBox txtTargetDir;
    ui::ControlArray<ui::OptionButton, 2> optFileFormat{"optFileFormat"};
    ui::OptionGroup formatGroup;
    exporter::ExportCriteria criteria;
    exporter::CriteriaControls controls{
        form,   optExport, chkGrpIndipendent, chkSpecProdClsSums, chkNoHeadline,
        txtPLZ, Dates,     txtTargetDir,      optFileFormat};

    CriteriaPanel() {
        exportGroup.add(optExport[0]);
        exportGroup.add(optExport[1]);
        optExport[0].setValue(true);
        formatGroup.add(optFileFormat[0]);
        formatGroup.add(optFileFormat[1]);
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
