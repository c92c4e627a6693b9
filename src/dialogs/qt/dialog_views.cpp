/*
 * Picks the window class for a form by looking up its dynamic type in a fixed table of makers. The
 * maker found casts the form back to the type of its key and builds the view; the export dialog's
 * view also receives the toolkit, which it needs for repaints.
 */
#include "dialogs/qt/dialog_views.h"

#include <functional>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>

#include "dialogs/addr/addr_auswahl.h"
#include "dialogs/qt/addr_auswahl_view.h"
#include "dialogs/qt/sales_statistic_view.h"
#include "dialogs/sales_statistic.h"
#include "ui/qt/qt_toolkit.h"

namespace velmora::dialogs::qt {
namespace {

using ViewMaker = std::unique_ptr<ui::qt::FormView> (*)(ui::Form& form, ui::qt::QtToolkit& toolkit,
                                                        QWidget* parent);

// One row a dialog, keyed by the form's exact type: the cast in each maker is the type that
// selected it.
const std::unordered_map<std::type_index, ViewMaker>& viewMakers() {
    // Built on the first call and kept; the lambdas capture nothing, so they convert to the plain
    // function pointer ViewMaker.
    static const std::unordered_map<std::type_index, ViewMaker> makers{
        {typeid(SalesStatistic),
         [](ui::Form& form, ui::qt::QtToolkit& toolkit,
            QWidget* parent) -> std::unique_ptr<ui::qt::FormView> {
             return std::make_unique<SalesStatisticView>(static_cast<SalesStatistic&>(form),
                                                         toolkit, parent);
         }},
        {typeid(AddrAuswahl),
         [](ui::Form& form, ui::qt::QtToolkit&,
            QWidget* parent) -> std::unique_ptr<ui::qt::FormView> {
             return std::make_unique<AddrAuswahlView>(static_cast<AddrAuswahl&>(form), parent);
         }},
    };
    return makers;
}

}  // namespace

std::unique_ptr<ui::qt::FormView> createDialogView(ui::Form& form, ui::qt::QtToolkit& toolkit,
                                                   QWidget* parent) {
    const auto& makers = viewMakers();
    // typeid of the reference gives the object's own class, so a class derived from a listed one
    // is not found and yields null.
    const auto it = makers.find(std::type_index(typeid(form)));
    return it == makers.end() ? nullptr : it->second(form, toolkit, parent);
}

}  // namespace velmora::dialogs::qt
