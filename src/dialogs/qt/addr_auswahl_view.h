#pragma once
// The window of the address search dialog: at the top the frame with the toolbar ("Abbruch",
// "OK"), the search-field list and the search box, below it the result list. The widgets are
// placed from the form's placements (twips), which Form_Resize recomputes on every resize;
// activation is the form's Form_Activate. Widgets are named after their controls.

#include "ui/qt/form_view.h"

class QComboBox;
class QFrame;
class QLineEdit;
class QToolBar;

namespace velmora::ui::qt {
class GridWidget;
}  // namespace velmora::ui::qt

namespace velmora::dialogs {
class AddrAuswahl;
}

namespace velmora::dialogs::qt {

class AddrAuswahlView : public ui::qt::FormView {
public:
    AddrAuswahlView(dialogs::AddrAuswahl& form, QWidget* parent);
    ~AddrAuswahlView() override;

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // Escape is "Abbruch"; Enter on a row of the list takes it over as "OK" does.
    void cancelKey() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    // The scale of this window: the font's, enlarged until the toolbar and the search controls
    // fit their designed heights.
    double pixelsPerTwip() const;

    dialogs::AddrAuswahl& m_form;
    QFrame* m_frame;
    QToolBar* m_toolbar;
    QComboBox* m_combo;
    QLineEdit* m_search;
    ui::qt::GridWidget* m_grid;
};

}  // namespace velmora::dialogs::qt
