/*
 * Creates the widgets of the address search window, ties them to the form's controls and converts
 * between the form's twips and the screen's pixels. A resize travels in a circle: resizeEvent
 * turns the new size into twips for Form_Resize, the form recomputes its placements and calls
 * onLayout, and place() turns them back into pixels. Both directions take their scale from
 * pixelsPerTwip() and must go on sharing it, or the placements would no longer fit the window.
 */
#include "dialogs/qt/addr_auswahl_view.h"

#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QLineEdit>
#include <QResizeEvent>
#include <QScreen>
#include <QShowEvent>
#include <QToolBar>
#include <algorithm>

#include "dialogs/addr/addr_auswahl.h"
#include "ui/qt/control_binding.h"
#include "ui/qt/grid_widget.h"
#include "ui/qt/twips.h"

namespace velmora::dialogs::qt {

using namespace velmora::ui;
using namespace velmora::ui::qt;

namespace {

QRect rectOf(const dialogs::Placement& place, const Twips& twips) {
    return QRect(twips.toPixels(place.left), twips.toPixels(place.top), twips.toPixels(place.width),
                 twips.toPixels(place.height));
}

}  // namespace

AddrAuswahlView::AddrAuswahlView(dialogs::AddrAuswahl& form, QWidget* parent)
    : FormView(form, parent), m_form(form) {
    setObjectName(QStringLiteral("AddrAuswahl"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);

    m_frame = new QFrame(this);
    m_frame->setObjectName(QStringLiteral("Frame1"));
    m_frame->setFrameShape(QFrame::Box);
    m_frame->setFrameShadow(QFrame::Sunken);
    bindControl(m_frame, form.Frame1);

    // Toolbar, combo box and search box are children of the frame, so their placements count from
    // its corner, while the grid's count from the window's.
    m_toolbar = new QToolBar(m_frame);
    m_toolbar->setObjectName(QStringLiteral("Toolbar1"));
    m_toolbar->setIconSize(QSize(24, 24));
    bindToolbar(m_toolbar, form.Toolbar1);

    m_combo = new QComboBox(m_frame);
    m_combo->setObjectName(QStringLiteral("SuchCombo"));
    bindDropDown(m_combo, form.SuchCombo);

    m_search = new QLineEdit(m_frame);
    m_search->setObjectName(QStringLiteral("Suchtext"));
    bindTextBox(m_search, form.Suchtext);

    m_grid = new GridWidget(form.SSDBGrid1, this);
    m_grid->setObjectName(QStringLiteral("SSDBGrid1"));
    m_grid->setColumnsFitContents(true);  // names, towns and streets shown whole

    form.onLayout = [this] { place(); };
    const Twips twips = Twips::withScale(pixelsPerTwip());
    resize(twips.toPixels(11000), twips.toPixels(6000));
    // The form's present placements are applied at once, because Qt holds back the resize event of
    // a hidden window until it is shown.
    place();
}

// Without the reset a later Form_Resize would call place() on a destroyed view.
AddrAuswahlView::~AddrAuswahlView() { m_form.onLayout = nullptr; }

void AddrAuswahlView::showEvent(QShowEvent* event) {
    // The dialog opens as wide as the list's columns need, at most 90 % of the screen, centred
    // over its owner and wholly on the screen.
    if (const QScreen* screen = this->screen()) {
        const QRect room = screen->availableGeometry();
        const QMargins frame(geometry().left() - frameGeometry().left(),
                             geometry().top() - frameGeometry().top(),
                             frameGeometry().right() - geometry().right(),
                             frameGeometry().bottom() - geometry().bottom());
        const int frameWidth = frame.left() + frame.right();
        const int frameHeight = frame.top() + frame.bottom();
        // The part of the window beside the grid is added to the columns' width: window 740, grid
        // 720 and contents 900 give 920.
        const int wanted = std::max(width(), m_grid->contentsWidth() + (width() - m_grid->width()));
        // The 90 % limit holds for the outer window, hence the frame is taken off: a room of 1920
        // with a frame of 16 leaves 1712.
        const QSize size(std::min(wanted, room.width() * 9 / 10 - frameWidth),
                         std::min(height(), room.height() * 9 / 10 - frameHeight));
        resize(size);
        QRect outer(QPoint(0, 0), size.grownBy(frame));
        const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
        outer.moveCenter(owner && owner->isVisible() ? owner->frameGeometry().center()
                                                     : room.center());
        // QRect::right() is the last pixel inside, hence the + 1. The upper bound cannot fall
        // below the lower one, as clamp requires, because outer takes at most 90 % of the room.
        move(std::clamp(outer.left(), room.left(), room.right() + 1 - outer.width()),
             std::clamp(outer.top(), room.top(), room.bottom() + 1 - outer.height()));
    }
    FormView::showEvent(event);
    // The person at the screen opens the search to type what to look for.
    m_search->setFocus(Qt::ActiveWindowFocusReason);
}

bool AddrAuswahlView::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate) m_form.Form_Activate();
    return FormView::event(event);
}

void AddrAuswahlView::cancelKey() {
    if (const int32_t cancel = m_form.Toolbar1.buttonNumber("NEU"))
        m_form.Toolbar1.userClickButton(cancel);
}

// 600 and 285 are the designed heights in Toolbar1Place and SuchComboPlace and must change with
// them. A toolbar that wants 45 pixels needs 45 / 600 = 0.075; against a font scale of 0.067 the
// larger value wins, and 7200 twips become 540 pixels.
double AddrAuswahlView::pixelsPerTwip() const {
    double scale = Twips(this).pixelsPerTwip();
    scale = std::max(scale, m_toolbar->sizeHint().height() / 600.0);
    scale = std::max(scale, m_combo->sizeHint().height() / 285.0);
    return scale;
}

void AddrAuswahlView::resizeEvent(QResizeEvent* event) {
    FormView::resizeEvent(event);
    const Twips twips = Twips::withScale(pixelsPerTwip());
    m_form.Form_Resize(twips.fromPixels(event->size().width()),
                       twips.fromPixels(event->size().height()));
}

void AddrAuswahlView::place() {
    const Twips twips = Twips::withScale(pixelsPerTwip());
    m_frame->setGeometry(rectOf(m_form.Frame1Place, twips));
    m_toolbar->setGeometry(rectOf(m_form.Toolbar1Place, twips));
    m_combo->setGeometry(rectOf(m_form.SuchComboPlace, twips));
    m_search->setGeometry(rectOf(m_form.SuchtextPlace, twips));
    m_grid->setGeometry(rectOf(m_form.SSDBGrid1Place, twips));
}

}  // namespace velmora::dialogs::qt
