#pragma once
// The export dialog's way to the address search dialog: the caller prepares the inputs and the
// result, the chooser shows the search dialog modally over the export dialog and returns when
// it has been unloaded, with the result filled in when a row was taken over. The address
// dialog implements it over its own module-level variables; tests use a scripted one.

#include <cstdint>

namespace velmora::ui {
class Form;
}

namespace velmora::dialogs {

// Inputs and results of one showing of the address search dialog.
struct AddressSelection {
    int32_t AddrSelMode = 0;           // 2: choose an address's main record for the caller
    int32_t AddrSelContactFilter = 0;  // 2: main records (contact number 1) only
    int32_t AddrSelAddrId = 0;         // result: address id taken over, 0 when none
    int32_t AddrSelContactId = 0;      // result: contact number taken over
    int32_t AddrSelCompanyId = 0;      // result: company of the row taken over
};

class AddressChooser {
public:
    virtual ~AddressChooser() = default;
    // Shows the search dialog modally with `owner` as its owner and fills the results of
    // `selection`; returns when the dialog is closed. Throws Failure when it cannot be shown.
    virtual void showModal(AddressSelection& selection, ui::Form& owner) = 0;
};

}  // namespace velmora::dialogs
