/*
 * Builds the export dialog's window, three tab pages on the left and a strip with two buttons on
 * the right, and binds the widgets to the form's controls. The builders append their focusable
 * widgets to m_focusOrder, which the constructor turns into the Tab sequence, so the order of the
 * builder calls and of the appends inside them is the order the user walks through. While a run is
 * in progress the form keeps its first page disabled; cancelKey() and mayClose() rely on that
 * state instead of a flag of their own.
 */
#include "dialogs/qt/sales_statistic_view.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <filesystem>
#include <initializer_list>
#include <system_error>

#include "export/message_boxes.h"
#include "dialogs/sales_statistic.h"
#include "ui/qt/control_binding.h"
#include "ui/qt/date_edit.h"
#include "ui/qt/gradient_strip.h"
#include "ui/qt/grid_widget.h"
#include "ui/qt/qt_toolkit.h"

namespace velmora::dialogs::qt {

using namespace velmora::ui;
using namespace velmora::ui::qt;

namespace {

// Sets the object name derived from the control and returns the widget with its own type, so that
// creation and naming fit into one expression.
template <typename W>
W* named(W* widget, const Control& control) {
    widget->setObjectName(widgetName(control));
    return widget;
}

// The dialog's own icon: a small sheet with a header row and grid lines.
QIcon dialogIcon() {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(QColor(0x1f, 0x3f, 0x7a));
    p.setBrush(Qt::white);
    p.drawRect(3, 3, 25, 25);
    p.fillRect(4, 4, 24, 6, QColor(0x2e, 0x7d, 0x32));
    p.setPen(QColor(0x90, 0xa4, 0xc0));
    // The rows fall at y = 15, 20 and 25, the columns at x = 11, 19 and 27; the columns start at
    // 10, just below the header, which fills 4 to 9.
    for (int y = 15; y < 28; y += 5) p.drawLine(4, y, 27, y);
    for (int x = 11; x < 28; x += 8) p.drawLine(x, 10, x, 27);
    return QIcon(pixmap);
}

// Enter or Return on a focused button presses it, as Space does.
class EnterPresses : public QObject {
public:
    // The button is also the filter's parent and deletes it, so m_button stays valid as long as
    // the filter is in use.
    explicit EnterPresses(QAbstractButton* button) : QObject(button), m_button(button) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
        const auto* key = static_cast<QKeyEvent*>(event);
        // Enter on the number pad carries KeypadModifier, which is masked out; with another
        // modifier, such as Ctrl, the key goes on to the button unchanged.
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            (key->modifiers() & ~Qt::KeypadModifier)) {
            return QObject::eventFilter(watched, event);
        }
        // click() has no effect on a disabled button; the key is consumed either way.
        m_button->click();
        return true;
    }

private:
    QAbstractButton* m_button;
};

// A button of the blue strip: its focus is a dark frame inside its edge, which the strip's
// colours do not hide.
class StripButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent* event) override {
        // The button paints itself first, since it would cover a frame drawn before it.
        QPushButton::paintEvent(event);
        if (!hasFocus()) return;
        QPainter painter(this);
        painter.setPen(QPen(QColor(0x10, 0x2a, 0x5c), 2));
        painter.drawRect(QRectF(rect()).adjusted(3, 3, -3, -3));
    }
};

// The menu of the export folder's box (right click, the context-menu key or Shift+F10):
// "Pfad kopieren" puts the folder's path on the clipboard, "Ordner öffnen" opens it in the file
// manager (once it exists: the first export creates it).
class TargetDirMenu : public QObject {
public:
    TargetDirMenu(QLineEdit* box, ui::Form& form) : QObject(box), m_box(box), m_form(form) {}

    // The key or click that opens the menu is swallowed, so the line edit does not act on it as
    // well; other events pass through. F10 needs Shift alone: Ctrl+Shift+F10 is left to the box.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Menu ||
                (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier)) {
                // A key press has no pointer position, so the menu opens near the left end of the
                // box, at half its height.
                show(m_box->mapToGlobal(QPoint(4, m_box->height() / 2)));
                return true;
            }
        }
        if (event->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
            show(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // The path is read once, so both entries work on the text the box held when the menu opened.
    // exec() returns null when the menu is dismissed, which matches neither entry.
    void show(const QPoint& at) {
        const QString path = m_box->text();
        QMenu menu(m_box);
        menu.setObjectName(QStringLiteral("TargetDirMenu"));
        QAction* copy = menu.addAction(QStringLiteral("Pfad kopieren"));
        QAction* open = menu.addAction(QStringLiteral("Ordner öffnen"));
        std::error_code error;
        copy->setEnabled(!path.isEmpty());
        // With the error_code overload a failing lookup counts as no directory and disables the
        // entry instead of throwing.
        open->setEnabled(!path.isEmpty() &&
                         std::filesystem::is_directory(path.toStdString(), error));
        QAction* chosen = menu.exec(at);
        if (chosen == copy) QGuiApplication::clipboard()->setText(path);
        if (chosen == open && !QDesktopServices::openUrl(QUrl::fromLocalFile(path))) {
            m_form.msgBox(exporter::boxes::folderNotOpened(path.toStdString()));
        }
    }

    QLineEdit* m_box;
    ui::Form& m_form;
};

QToolButton* smallButton(CommandButton& button, QWidget* parent) {
    auto* widget = named(new QToolButton(parent), button);
    bindCommandButton(widget, button);
    return widget;
}

}  // namespace

SalesStatisticView::SalesStatisticView(dialogs::SalesStatistic& form, QtToolkit& toolkit,
                                       QWidget* parent)
    : FormView(form, parent), m_form(form), m_toolkit(toolkit) {
    setObjectName(QStringLiteral("SalesStatistic"));
    // CustomizeWindowHint switches the default decorations off, so title, system menu and close
    // button are named one by one.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setWindowIcon(dialogIcon());

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_tabs = named(new QTabWidget(this), form.SSTab1);
    // The calls must stay in page order, with buildButtonStrip() last, because each appends to
    // m_focusOrder. The pages are created without a parent and pass to the tab widget in addTab().
    m_tabs->addTab(buildGeneralPage(), QString());
    m_tabs->addTab(buildClassesPage(), QString());
    m_tabs->addTab(buildProgressPage(), QString());
    bindTabControl(m_tabs, form.SSTab1);
    auto* tabArea = new QWidget(this);
    auto* tabLayout = new QVBoxLayout(tabArea);
    tabLayout->setContentsMargins(6, 6, 6, 6);
    tabLayout->addWidget(m_tabs);
    layout->addWidget(tabArea, 1);
    layout->addWidget(buildButtonStrip());

    // Tab goes through the controls as they are laid out: the page tabs, the current page from
    // top left to bottom right, then the two buttons (hidden pages and disabled controls are
    // passed over).
    m_focusOrder.insert(m_focusOrder.begin(), m_tabs->tabBar());
    // Each call places a widget directly behind its predecessor, so the chain runs from front to
    // back. With the tab bar inserted at the front, index 1 is the first date box.
    for (std::size_t i = 1; i < m_focusOrder.size(); ++i)
        QWidget::setTabOrder(m_focusOrder[i - 1], m_focusOrder[i]);
    m_focusOrder[1]->setFocus();  // the dialog opens with the start date, where the criteria begin

    adjustSize();
    // The layout's wish counts, but with a floor of 860 by 560: a hint of 900 by 500 gives 900 by
    // 560.
    setFixedSize(sizeHint().expandedTo(QSize(860, 560)));
}

// Fills the first page from top to bottom: period and postal codes, the group grid, then the frame
// with the output settings. Widgets that take the focus are appended in the same sequence; labels
// are not.
QWidget* SalesStatisticView::buildGeneralPage() {
    dialogs::SalesStatistic& f = m_form;
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);

    // First row: the period and the postal codes; below the dates the period in words.
    auto* firstRow = new QGridLayout;
    firstRow->setHorizontalSpacing(6);
    // Labels 4 and 5 also start as children of the page; adding them to the frame's grid layout
    // makes them children of the frame.
    auto label = [&](int index) {
        auto* widget = named(new QLabel(page), f.Label1[static_cast<std::size_t>(index)]);
        bindLabel(widget, f.Label1[static_cast<std::size_t>(index)]);
        return widget;
    };
    firstRow->addWidget(label(0), 0, 0);
    for (int i = 0; i < 2; ++i) {
        auto* date = named(new DateEdit(f.Dates[static_cast<std::size_t>(i)], page),
                           f.Dates[static_cast<std::size_t>(i)]);
        // The dates take columns 1 and 3 with label 2 between them in column 2; the postal codes
        // follow the same pattern with 6, 8 and 7.
        firstRow->addWidget(date, 0, 1 + 2 * i);
        m_focusOrder.push_back(date);
        if (i == 0) firstRow->addWidget(label(2), 0, 2);
    }
    firstRow->setColumnMinimumWidth(4, 18);
    firstRow->addWidget(label(1), 0, 5);
    for (int i = 0; i < 2; ++i) {
        auto* plz = named(new QLineEdit(page), f.txtPLZ[static_cast<std::size_t>(i)]);
        plz->setFixedWidth(plz->fontMetrics().horizontalAdvance(QStringLiteral("0000000")) + 12);
        bindTextBox(plz, f.txtPLZ[static_cast<std::size_t>(i)]);
        firstRow->addWidget(plz, 0, 6 + 2 * i);
        m_focusOrder.push_back(plz);
        if (i == 0) firstRow->addWidget(label(3), 0, 7);
    }
    // Column 9 takes the surplus width and keeps the fields together on the left; the period text
    // below spans columns 1 to 9 and can use it.
    firstRow->setColumnStretch(9, 1);
    auto* period = named(new QLabel(page), f.lblPeriod);
    bindLabel(period, f.lblPeriod);
    firstRow->addWidget(period, 1, 1, 1, 9);
    v->addLayout(firstRow);

    auto* groups = named(new GridWidget(f.SSDBGrid1, page), f.SSDBGrid1);
    v->addWidget(groups, 1);
    m_focusOrder.push_back(groups->table());

    auto* independent = named(new QCheckBox(page), f.chkGrpIndipendent);
    bindCheckBox(independent, f.chkGrpIndipendent);
    v->addWidget(independent);
    m_focusOrder.push_back(independent);

    auto* frame = named(new QGroupBox(page), f.Frame1);
    bindLabel(frame, f.Frame1);
    auto* grid = new QGridLayout(frame);
    std::vector<std::pair<QRadioButton*, OptionButton*>> outputForms;
    for (int i = 0; i < 2; ++i) {
        auto* option = named(new QRadioButton(frame), f.optExport[static_cast<std::size_t>(i)]);
        bindOptionButton(option, f.optExport[static_cast<std::size_t>(i)]);
        grid->addWidget(option, 0, i == 0 ? 0 : 2, 1, i == 0 ? 2 : 2);
        m_focusOrder.push_back(option);
        outputForms.emplace_back(option, &f.optExport[static_cast<std::size_t>(i)]);
    }
    bindOptionGroup(outputForms);
    grid->addWidget(label(4), 1, 0);
    auto* client = named(new QLineEdit(frame), f.txtClient);
    bindTextBox(client, f.txtClient);
    grid->addWidget(client, 1, 1, 1, 2);
    QToolButton* selectClient = smallButton(f.cmdSelectClient, frame);
    grid->addWidget(selectClient, 1, 3);
    grid->addWidget(label(5), 2, 0);
    auto* target = named(new QLineEdit(frame), f.txtTargetDir);
    bindTextBox(target, f.txtTargetDir);
    target->installEventFilter(new TargetDirMenu(target, f));  // before the box's own handling
    grid->addWidget(target, 2, 1, 1, 2);
    QToolButton* chooseTarget = smallButton(f.Command1, frame);
    grid->addWidget(chooseTarget, 2, 3);
    // Appended together so that Tab goes row by row: each box, then the button beside it.
    for (QWidget* widget :
         std::initializer_list<QWidget*>{client, selectClient, target, chooseTarget}) {
        m_focusOrder.push_back(widget);
    }
    // The format's option buttons have a parent of their own: Qt makes the radio buttons of one
    // parent exclusive, and the output form's pair is another choice.
    auto* formatLabel = named(new QLabel(frame), f.lblFileFormat);
    bindLabel(formatLabel, f.lblFileFormat);
    grid->addWidget(formatLabel, 3, 0);
    auto* formats = new QWidget(frame);
    auto* formatRow = new QHBoxLayout(formats);
    formatRow->setContentsMargins(0, 0, 0, 0);
    std::vector<std::pair<QRadioButton*, OptionButton*>> fileFormats;
    for (std::size_t i = 0; i < 2; ++i) {
        auto* option = named(new QRadioButton(formats), f.optFileFormat[i]);
        bindOptionButton(option, f.optFileFormat[i]);
        formatRow->addWidget(option);
        m_focusOrder.push_back(option);
        fileFormats.emplace_back(option, &f.optFileFormat[i]);
    }
    bindOptionGroup(fileFormats);
    auto* charts = named(new QCheckBox(formats), f.chkCharts);
    bindCheckBox(charts, f.chkCharts);
    formatRow->addSpacing(12);
    formatRow->addWidget(charts);
    m_focusOrder.push_back(charts);
    formatRow->addStretch(1);
    grid->addWidget(formats, 3, 1, 1, 3);
    auto* noHeadline = named(new QCheckBox(frame), f.chkNoHeadline);
    bindCheckBox(noHeadline, f.chkNoHeadline);
    grid->addWidget(noHeadline, 4, 0, 1, 4);
    m_focusOrder.push_back(noHeadline);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);
    v->addWidget(frame);
    return page;
}

QWidget* SalesStatisticView::buildClassesPage() {
    dialogs::SalesStatistic& f = m_form;
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    auto* special = named(new QCheckBox(page), f.chkSpecProdClsSums);
    bindCheckBox(special, f.chkSpecProdClsSums);
    v->addWidget(special);
    auto* classes = named(new GridWidget(f.SSDBGrid2, page), f.SSDBGrid2);
    v->addWidget(classes, 1);
    // The focus chain gets the check box first, then the grid's inner table rather than the
    // GridWidget around it, as on the first page.
    m_focusOrder.push_back(special);
    m_focusOrder.push_back(classes->table());
    return page;
}

QWidget* SalesStatisticView::buildProgressPage() {
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    m_list = named(new QListWidget(page), m_form.List1);
    // The callback handed to the binding asks the toolkit to repaint this form. The view keeps the
    // toolkit by reference for this, so the toolkit must outlive it.
    bindListBox(m_list, m_form.List1, [this] { m_toolkit.repaintNow(m_form); });
    v->addWidget(m_list);
    m_focusOrder.push_back(m_list);
    return page;
}

QWidget* SalesStatisticView::buildButtonStrip() {
    auto* strip = named(new GradientStrip(this), m_form.QBX_Gradient1);
    auto* v = new QVBoxLayout(strip);
    v->setContentsMargins(12, 34, 12, 12);
    v->setSpacing(10);
    for (std::size_t i = 0; i < 2; ++i) {
        // No button is the default, so that Enter in a date box only confirms the date; Enter
        // presses the button that has the focus.
        auto* button = named(new StripButton(strip), m_form.cmdFunctions[i]);
        button->setAutoDefault(false);
        button->installEventFilter(new EnterPresses(button));
        m_focusOrder.push_back(button);
        button->setMinimumHeight(button->sizeHint().height() + 8);
        bindCommandButton(button, m_form.cmdFunctions[i]);
        v->addWidget(button);
    }
    v->addStretch(1);
    // The outer layout gives the tab area the stretch and the strip none, so the strip stays at
    // 150 pixels.
    strip->setFixedWidth(150);
    return strip;
}

// Names the tab area, which contains the progress list; the button strip is not part of the
// target.
QWidget* SalesStatisticView::repaintTarget() { return m_tabs; }

// Takes the same path as a click on the second button, so the form's own handling decides what
// follows; during a run the key does nothing.
void SalesStatisticView::cancelKey() {
    if (mayClose()) m_form.cmdFunctions[1].userClick();
}

// Index 0 is the first page. Disabling that page for another reason would make this report a run
// and block cancelKey() too.
bool SalesStatisticView::mayClose() const {
    // A run is in progress exactly while the first page is disabled.
    return m_form.SSTab1.tabEnabled(0);
}

}  // namespace velmora::dialogs::qt
