#pragma once
// An address chooser for the dialog tests: records what it was handed and answers with a
// scripted choice (an address id, or nothing as when "Abbruch" is pressed).

#include <string>
#include <vector>

#include "dialogs/address_chooser.h"
#include "session/failure.h"
#include "ui/form.h"
#include "ui/toolkit.h"

namespace velmora::testing {

class ScriptedAddressChooser : public dialogs::AddressChooser {
public:
    struct Shown {
        dialogs::AddressSelection given;
        std::string ownerName;
        ui::MousePointer pointer;
    };
    std::vector<Shown> shown;
    int32_t answerAddrId = 0;  // 0: nothing taken over
    bool fail = false;

    void showModal(dialogs::AddressSelection& selection, ui::Form& owner) override {
        shown.push_back({selection, owner.name(), owner.toolkit().mousePointer()});
        if (fail)
            throw Failure(FailureCategory::Host, failure_number::kObjectMissing,
                          "Dialog nicht verfügbar");
        // The search dialog sets the default pointer once it is active.
        owner.toolkit().setMousePointer(ui::MousePointer::Default);
        if (answerAddrId != 0) {
            selection.AddrSelAddrId = answerAddrId;
            selection.AddrSelContactId = 1;
            selection.AddrSelCompanyId = 1;
        }
    }
};

}  // namespace velmora::testing
