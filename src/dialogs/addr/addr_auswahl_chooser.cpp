/*
 * Copies the caller's inputs into the search dialog's module-level variables, shows the dialog and
 * copies the three result ids back.
 */
#include "dialogs/addr/addr_auswahl_chooser.h"

#include "dialogs/addr/addr_auswahl.h"
#include "ui/form.h"

namespace velmora::dialogs {

// Constructor and destructor are defined where AddrAuswahl is complete, because unique_ptr must be
// able to delete it.
AddrAuswahlChooser::AddrAuswahlChooser() = default;
AddrAuswahlChooser::~AddrAuswahlChooser() = default;

void AddrAuswahlChooser::showModal(AddressSelection& selection, ui::Form& owner) {
    AddrSelMode = selection.AddrSelMode;
    AddrSelContactFilter = selection.AddrSelContactFilter;
    AddrSelAddrId = selection.AddrSelAddrId;
    if (!m_dialog) m_dialog = std::make_unique<AddrAuswahl>(owner.toolkit());
    m_dialog->showModal(owner);
    selection.AddrSelAddrId = AddrSelAddrId;
    selection.AddrSelContactId = AddrSelContactId;
    selection.AddrSelCompanyId = AddrSelCompanyId;
}

}  // namespace velmora::dialogs
