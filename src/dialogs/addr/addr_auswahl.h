#pragma once
// AddrAuswahl: the modal address search dialog. It lists at most 200 contact records of the
// host view Q_Ansprechpartner2 joined with Company, narrowed by a search in one of ten fields,
// and hands the chosen row's address id, contact number and company id back through the
// module-level variables below, which its caller resets before and reads after the showing.
//
// The result list is an unbound grid over the rows the dialog read: each row keeps its ten
// values as separate cells (a null field is an empty text), so a value that holds ";" keeps
// its column and the take-over reads the right ones. Bookmark b is row b of the last list.
//
// Geometry is kept in twips as the layout computes it; a view places its widgets from it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "session/value.h"
#include "ui/data_grid.h"
#include "ui/drop_down.h"
#include "ui/form.h"
#include "ui/label.h"
#include "ui/text_box.h"
#include "ui/toolbar.h"

namespace velmora::dialogs {

// Module-level inputs and results of the dialog; they keep their values between showings.
extern int32_t AddrListOwnCompanyOnly;  // written by Form_Load: 1 own company only, 0 all
extern int32_t AddrSelMode;             // 2: apply AddrSelContactFilter
extern int32_t AddrSelContactFilter;  // 1: further contacts only; 2: main records without AdressID
extern int32_t AddrSelAddrId;         // address id taken over, 0 for none
extern int32_t AddrSelContactId;      // contact number taken over
extern int32_t AddrSelCompanyId;      // company id taken over

// A control's place in twips.
struct Placement {
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
};

class AddrAuswahl : public ui::Form {
public:
    // Form_Initialize: trace event 6 (fills TraceStamp).
    explicit AddrAuswahl(ui::Toolkit& toolkit);
    // Form_Terminate: trace event 7 with TraceStamp.
    ~AddrAuswahl() override;

    // AdressID (write-only): the address left out of the list of main records (contact
    // filter 2); 0 until set.
    void AdressID(int32_t addressId) { m_adressID = addressId; }

    std::string TraceStamp;

    ui::Frame Frame1;
    ui::Toolbar Toolbar1;  // button 1 "Abbruch" (key "NEU"), button 2 "OK" (key "EDIT")
    ui::DropDown
        SuchCombo;  // columns "Feld" (field name) and "Bezeichnung"; its text is the field name
    ui::TextBox Suchtext;
    ui::DataGrid SSDBGrid1;  // ten columns, display only

    Placement Frame1Place{0, -50, 7200, 1125};
    Placement Toolbar1Place{30, 135, 7125, 600};
    Placement SuchComboPlace{60, 780, 2000, 285};
    Placement SuchtextPlace{2040, 780, 4095, 285};
    Placement SSDBGrid1Place{0, 1135, 7200, 3000};
    // Called after Form_Resize has recomputed the placements.
    std::function<void()> onLayout;

    // Handlers, as the window system calls them.
    void Form_Load();
    void Form_Activate();
    // W and H: the inner width and height in twips.
    void Form_Resize(int32_t W, int32_t H);
    void SetCaptions();
    // searchFlag 1 applies the search text, anything else lists without it.
    void MakeRS(int16_t searchFlag);
    void Suchtext_KeyPress(int16_t& keyAscii);
    void SSDBGrid1_DblClick();
    void Toolbar1_ButtonClick(const ui::ToolbarButton& button);

    // The ten values of list row `row` (as read; null fields as empty texts).
    const std::vector<Value>& listRow(int32_t row) const {
        return m_rows.at(static_cast<std::size_t>(row));
    }
    int32_t listRowCount() const { return static_cast<int32_t>(m_rows.size()); }

protected:
    void onLoad() override { Form_Load(); }

private:
    std::string statement(bool withSearch) const;
    std::string searchCondition() const;
    void showRows();
    // Takes the current row over; the trap is the caller's.
    void takeOver();
    void setColumnCaption(int32_t column, const std::string& caption);

    int32_t m_adressID = 0;
    std::vector<std::vector<Value>> m_rows;
};

}  // namespace velmora::dialogs
