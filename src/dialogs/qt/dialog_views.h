#pragma once
// The windows of the plug-in's dialogs, for the Qt toolkit (ui/qt/qt_toolkit.h), which is made
// with this factory and itself knows no dialog: the export dialog gets its SalesStatisticView,
// the address search dialog its AddrAuswahlView. A form of any other type gets none, so that
// the toolkit refuses to show it.

#include <memory>

class QWidget;

namespace velmora::ui {
class Form;
}
namespace velmora::ui::qt {
class FormView;
class QtToolkit;
}  // namespace velmora::ui::qt

namespace velmora::dialogs::qt {

// A ui::qt::ViewFactory: the view of `form`, chosen by the form's own type.
std::unique_ptr<ui::qt::FormView> createDialogView(ui::Form& form, ui::qt::QtToolkit& toolkit,
                                                   QWidget* parent);

}  // namespace velmora::dialogs::qt
