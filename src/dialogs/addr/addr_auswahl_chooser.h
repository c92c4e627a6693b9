#pragma once
// The export dialog's address chooser served by AddrAuswahl: it hands the caller's inputs to
// the dialog's module-level variables, shows the one instance of the dialog modally over the
// caller (creating it on first use), and hands the results back. The instance lives as long
// as the chooser; its destruction is the dialog's termination.

#include <memory>

#include "dialogs/address_chooser.h"

namespace velmora::dialogs {

class AddrAuswahl;

class AddrAuswahlChooser : public AddressChooser {
public:
    AddrAuswahlChooser();
    ~AddrAuswahlChooser() override;

    void showModal(AddressSelection& selection, ui::Form& owner) override;

    // The dialog instance, null before the first showing.
    AddrAuswahl* dialog() const { return m_dialog.get(); }

private:
    std::unique_ptr<AddrAuswahl> m_dialog;
};

}  // namespace velmora::dialogs
