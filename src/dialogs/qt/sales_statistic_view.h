#pragma once
// The window of the export dialog "Export Umsatzdaten": on the left the tab control with its
// pages "Allgemein" (period, postal codes, customer groups, the frame "Ausgabe"), "Summen
// über einzelne Produktklassen" (the product-class grid) and "Exportfortschritt" (the progress
// list); on the right a strip with a vertical gradient and the two buttons. Fixed size,
// without minimise and maximise. Every widget is bound to its control and named after it
// ("txtPLZ(0)", "SSDBGrid1", "cmdFunctions(1)").

#include <vector>

#include "ui/qt/form_view.h"

class QListWidget;
class QTabWidget;

namespace velmora::ui::qt {
class GridWidget;
class QtToolkit;
}  // namespace velmora::ui::qt

namespace velmora::dialogs {
class SalesStatistic;
}

namespace velmora::dialogs::qt {

class SalesStatisticView : public ui::qt::FormView {
public:
    SalesStatisticView(dialogs::SalesStatistic& form, ui::qt::QtToolkit& toolkit, QWidget* parent);

    QWidget* repaintTarget() override;

protected:
    bool mayClose() const override;
    // Escape is "&Schließen" while no run is in progress.
    void cancelKey() override;

private:
    QWidget* buildGeneralPage();
    QWidget* buildClassesPage();
    QWidget* buildProgressPage();
    QWidget* buildButtonStrip();

    dialogs::SalesStatistic& m_form;
    ui::qt::QtToolkit& m_toolkit;
    QTabWidget* m_tabs = nullptr;
    QListWidget* m_list = nullptr;
    std::vector<QWidget*> m_focusOrder;  // the widgets in the order Tab visits them
};

}  // namespace velmora::dialogs::qt
