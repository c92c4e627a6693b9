// The export dialog's window on the demo company, driven by real clicks and key presses.
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "dialogs/qt/dialog_views.h"
#include "dialogs/addr/addr_auswahl_chooser.h"
#include "dialogs/sales_statistic.h"
#include "qt_demo_session.h"
#include "ui/qt/qt_test_helpers.h"
#include "ui/qt/date_edit.h"
#include "ui/qt/form_view.h"
#include "ui/qt/grid_model.h"
#include "ui/qt/grid_widget.h"
#include "ui/qt/qt_toolkit.h"

using namespace velmora;

// Each test builds its own session, in one of two ways. Shown displays the window without a modal
// loop, so the test body clicks and checks directly. Modal runs the form through showModal, which
// blocks; the steps then go into a whenModalShown callback registered beforehand, and the checks
// on the outcome follow once the dialog has closed.
class ExportDialogViewTest : public QObject {
    Q_OBJECT

    testing::TempDir m_home{"velmora-export-dialog"};

private:
    // A fresh session and export dialog, shown without a modal loop.
    struct Shown {
        testing::QtDemoSession demo;
        ui::qt::QtToolkit toolkit{dialogs::qt::createDialogView};
        dialogs::AddrAuswahlChooser chooser;
        dialogs::SalesStatistic form{toolkit, &chooser};
        // Declared after the form it displays, so it is destroyed first.
        std::unique_ptr<ui::qt::FormView> view;

        Shown() {
            // The view exists before load(), and the window is exposed before a test goes on,
            // because simulated clicks need widgets that are laid out and on the screen.
            view = toolkit.createView(form, nullptr);
            form.load();
            view->show();
            if (!QTest::qWaitForWindowExposed(view.get())) qWarning("export dialog not exposed");
        }
        ~Shown() {
            // A test may have closed the dialog already, so only a form that is still loaded is
            // unloaded.
            if (form.isLoaded()) form.unload();
        }
        // Finds a widget by its object name, which for members of a control array includes the
        // index, as in "cmdFunctions(0)". A wrong name or type aborts the program through qFatal,
        // so callers can use the result without a null check.
        template <typename W>
        W* widget(const char* name) const {
            W* found = view->findChild<W*>(QString::fromLatin1(name));
            if (!found) qFatal("no widget %s", name);
            return found;
        }
        QTableView* table(const char* grid) const {
            return widget<ui::qt::GridWidget>(grid)->table();
        }
        // Row and column are model indexes counted from 0. The click goes to the viewport because
        // visualRect gives its coordinates relative to that, not to the table with its headers.
        void clickCell(const char* grid, int row, int column) const {
            QTableView* cells = table(grid);
            QTest::mouseClick(cells->viewport(), Qt::LeftButton, {},
                              cells->visualRect(cells->model()->index(row, column)).center());
        }
        void selectTab(int index) const {
            QTabBar* bar = widget<QTabWidget>("SSTab1")->tabBar();
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
        }
    };

    // Makes `window` the active window, where access keys and the focus work.
    static bool activated(QWidget* window) {
        // Activation is up to the window system and happens later, so the result tells whether it
        // came about within the waiting time.
        window->activateWindow();
        return QTest::qWaitForWindowActive(window);
    }

    // A fresh session and export dialog for a modal showing (form.showModal), whose message
    // boxes are answered with their default buttons.
    struct Modal {
        // No view is made here, as showModal brings up the window itself. The members are listed
        // in an order that threeExportsInOneDialog and wholeExportStartedByClickingExportieren
        // rely on when they unpack them.
        testing::QtDemoSession demo;
        ui::qt::QtToolkit toolkit{dialogs::qt::createDialogView};
        dialogs::AddrAuswahlChooser chooser;
        dialogs::SalesStatistic form{toolkit, &chooser};
        testing::BoxAnswerer answerer;
    };

private slots:
    // Qt keeps state of its own (the file dialog's last folder) in the user's folders: here
    // they are temporary ones.
    void initTestCase() { testing::useTemporaryUserFolders(m_home); }

    void loadsOnTheDemoDatabase() {
        Shown s;
        QCOMPARE(s.view->windowTitle(), QStringLiteral("Export Umsatzdaten"));
        // Equal minimum and maximum sizes mean the user can't resize the window.
        QCOMPARE(s.view->minimumSize(), s.view->maximumSize());
        QVERIFY(!(s.view->windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(s.view->windowFlags() & Qt::WindowMaximizeButtonHint));
        auto* tabs = s.widget<QTabWidget>("SSTab1");
        QCOMPARE(tabs->count(), 3);
        QCOMPARE(tabs->tabText(0), QStringLiteral("Allgemein"));
        QCOMPARE(tabs->tabText(1), QStringLiteral("Summen über einzelne Produktklassen"));
        // The third page shows the progress and stays hidden until an export runs.
        QVERIFY(!tabs->isTabVisible(2));
        QCOMPARE(tabs->currentIndex(), 0);

        QCOMPARE(s.table("SSDBGrid1")->model()->rowCount(), s.form.criteria.GroupTable.lastRow());
        QCOMPARE(s.table("SSDBGrid1")->model()->headerData(2, Qt::Horizontal).toString(),
                 QStringLiteral("Gruppen-Bezeichnung"));
        // The product classes come a page at a time, as the view asks for them.
        auto* classes = static_cast<ui::qt::GridModel*>(s.table("SSDBGrid2")->model());
        // Checked before the rest is fetched: the demo company must have more classes than the
        // first page holds, or the paging would not be tested.
        QVERIFY(classes->rowCount() < s.form.criteria.ProdClsTable.lastRow());
        while (classes->canFetchMore(QModelIndex())) classes->fetchMore(QModelIndex());
        QCOMPARE(classes->rowCount(), s.form.criteria.ProdClsTable.lastRow());
        // Model row 0 is table row 1, since the model counts from 0 and the criteria table from 1.
        QCOMPARE(classes->index(0, 1).data().toString().toStdString(),
                 s.form.criteria.ProdClsTable.cell(1, 1));

        QVERIFY(!s.table("SSDBGrid2")->isEnabled());
        QVERIFY(s.widget<QPushButton>("cmdFunctions(0)")->isEnabled());
        QCOMPARE(s.widget<QPushButton>("cmdFunctions(0)")->text(), QStringLiteral("&Exportieren"));
        QCOMPARE(s.widget<QLineEdit>("txtTargetDir")->text().toStdString(),
                 s.demo.exportDir.string());
        QVERIFY(s.widget<QLineEdit>("txtTargetDir")->isReadOnly());
        QCOMPARE(s.widget<QToolButton>("cmdSelectClient")->toolTip(),
                 QStringLiteral("Dialog zur Auswahl eines speziellen Kunden öffnen"));
        QCOMPARE(s.demo.errorBox->shownCount(), 0);
    }

    // Each row lists clicks in order, as object names or as "tab:n" for changing the page, and
    // then the expected state of five controls. Clicking a box twice checks that its effect is
    // taken back.
    void enablingRulesFollowClicks_data() {
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<QList<bool>>(
            "enabled");  // SSDBGrid1, SSDBGrid2, cmdSelectClient, Label1(4), txtClient
        // Without stored settings the dialog opens with "Detailausgabe je Auftrag".
        QTest::newRow("as loaded") << QStringList{} << QList<bool>{true, false, true, true, false};
        QTest::newRow("groups independent")
            << QStringList{"chkGrpIndipendent"} << QList<bool>{false, false, true, true, false};
        QTest::newRow("independent twice") << QStringList{"chkGrpIndipendent", "chkGrpIndipendent"}
                                           << QList<bool>{true, false, true, true, false};
        QTest::newRow("special classes") << QStringList{"tab:1", "chkSpecProdClsSums"}
                                         << QList<bool>{true, true, true, true, false};
        QTest::newRow("special classes off")
            << QStringList{"tab:1", "chkSpecProdClsSums", "chkSpecProdClsSums"}
            << QList<bool>{true, false, true, true, false};
        // Grouped output has no single customer, so the customer button, its label and its text
        // box are all disabled.
        QTest::newRow("grouped by postal code")
            << QStringList{"optExport(0)"} << QList<bool>{true, false, false, false, false};
        QTest::newRow("grouped, then detail") << QStringList{"optExport(0)", "optExport(1)"}
                                              << QList<bool>{true, false, true, true, false};
    }

    void enablingRulesFollowClicks() {
        QFETCH(QStringList, clicks);
        QFETCH(QList<bool>, enabled);
        Shown s;
        for (const QString& click : clicks) {
            if (click.startsWith(QLatin1String("tab:"))) {
                // "tab:1" gives 1, the text after the four characters of the prefix.
                s.selectTab(click.mid(4).toInt());
                continue;
            }
            QWidget* target = s.view->findChild<QWidget*>(click);
            QVERIFY2(target, qPrintable(click));
            // The click lands 8 pixels from the left edge, on the indicator. The middle of a
            // stretched check box or option button can lie beyond its text, where a click has no
            // effect.
            QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(8, target->height() / 2));
        }
        QCOMPARE(s.table("SSDBGrid1")->isEnabled(), enabled[0]);
        QCOMPARE(s.table("SSDBGrid2")->isEnabled(), enabled[1]);
        QCOMPARE(s.widget<QToolButton>("cmdSelectClient")->isEnabled(), enabled[2]);
        QCOMPARE(s.widget<QLabel>("Label1(4)")->isEnabled(), enabled[3]);
        QCOMPARE(s.widget<QLineEdit>("txtClient")->isEnabled(), enabled[4]);
    }

    // A tick first waits in the grid as pending and reaches the criteria table when its row is
    // left. Grid rows count from 0 and table rows from 1, so a tick in grid row 2 shows up in
    // cell(3, 0), as "-1" for ticked and "0" for not ticked.
    void ticksReachTheTables() {
        Shown s;
        s.clickCell("SSDBGrid1", 2, 0);
        QVERIFY(s.form.criteria.GroupGridPending);
        QCOMPARE(s.form.criteria.GroupTable.cell(3, 0), std::string("0"));  // not written back yet
        // Column 1 is clicked because a click in column 0 would tick this row as well.
        s.clickCell("SSDBGrid1", 0, 1);  // leaving the row writes it
        QVERIFY(!s.form.criteria.GroupGridPending);
        QCOMPARE(s.form.criteria.GroupTable.cell(3, 0), std::string("-1"));
        QCOMPARE(s.table("SSDBGrid1")->model()->index(2, 0).data(Qt::CheckStateRole).toInt(),
                 int(Qt::Checked));
        // A second click takes the tick off, and again the table changes only after another row is
        // clicked.
        s.clickCell("SSDBGrid1", 2, 0);
        s.clickCell("SSDBGrid1", 1, 2);
        QCOMPARE(s.form.criteria.GroupTable.cell(3, 0), std::string("0"));

        // The product classes take ticks only while their check box is set.
        s.selectTab(1);
        s.clickCell("SSDBGrid2", 1, 0);
        QCOMPARE(s.form.criteria.ProdClsTable.cell(2, 0), std::string("0"));
        // The disabled grid must not even hold a pending tick, which would otherwise be written
        // later.
        QVERIFY(!s.form.criteria.ProdClsGridPending);
        QTest::mouseClick(s.widget<QCheckBox>("chkSpecProdClsSums"), Qt::LeftButton, {},
                          QPoint(8, 8));
        s.clickCell("SSDBGrid2", 1, 0);
        s.clickCell("SSDBGrid2", 3, 1);
        QCOMPARE(s.form.criteria.ProdClsTable.cell(2, 0), std::string("-1"));
        QCOMPARE(s.demo.errorBox->shownCount(), 0);
    }

    // The day numbers count days, so 01.02.2005 is 38384, 31 more than the 38353 of 01.01.2005.
    // The end box holds 01.01.2006 in every row, and as the first of a month it stands for all of
    // January, hence "bis 31.01.2006".
    void dateBoxTakesGermanDates_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("dayNumber");  // 0: no date
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("marked");
        QTest::addColumn<QString>("period");  // the period in words with 01.01.2006 as the end box
        QTest::newRow("full") << "01.01.2005" << 38353 << "01.01.2005" << false
                              << "Zeitraum: 01.01.2005 bis 31.01.2006";
        QTest::newRow("short") << "1.2.2005" << 38384 << "01.02.2005" << false
                               << "Zeitraum: 01.02.2005 bis 31.01.2006";
        QTest::newRow("two-digit year")
            << "3.1.05" << 38355 << "03.01.2005" << false << "Zeitraum: 03.01.2005 bis 31.01.2006";
        QTest::newRow("digits only") << "01012005" << 38353 << "01.01.2005" << false
                                     << "Zeitraum: 01.01.2005 bis 31.01.2006";
        // A month without a day becomes its first day when typed into the start box.
        QTest::newRow("a month") << "01.2005" << 38353 << "01.01.2005" << false
                                 << "Zeitraum: 01.01.2005 bis 31.01.2006";
        // An empty box is a valid entry: it isn't marked, and the period simply has no start.
        QTest::newRow("empty") << "" << 0 << "" << false << "Zeitraum: bis 31.01.2006";
        // A refused text leaves the form's value at 0 while the box keeps what was typed, and the
        // period line names the accepted forms.
        QTest::newRow("no such day")
            << "31.02.2005" << 0 << "31.02.2005" << true
            << "Zeitraum: '31.02.2005' ist kein Datum (TT.MM.JJJJ, T.M.JJ, TTMMJJJJ oder MM.JJJJ)";
        QTest::newRow("letters")
            << "morgen" << 0 << "morgen" << true
            << "Zeitraum: 'morgen' ist kein Datum (TT.MM.JJJJ, T.M.JJ, TTMMJJJJ oder MM.JJJJ)";
    }

    // What is typed stays in the box: a date in its full form, any other text as typed and
    // marked; the period beside the boxes follows.
    void dateBoxTakesGermanDates() {
        QFETCH(QString, typed);
        QFETCH(int, dayNumber);
        QFETCH(QString, shown);
        QFETCH(bool, marked);
        QFETCH(QString, period);
        Shown s;
        // A start date that differs from every expected result, so a box that ignores the typing
        // can't pass.
        s.form.Dates[0].setValue(38883);  // 15.06.2006
        s.form.Dates[1].setValue(38718);  // 01.01.2006
        auto* edit = s.widget<ui::qt::DateEdit>("Dates(0)");
        QCOMPARE(edit->text(), QStringLiteral("15.06.2006"));
        // Taken before anything is typed, so the marking is recognised as a change of colour,
        // whatever the colour scheme is.
        const QColor normal = edit->palette().color(QPalette::Base);
        edit->setFocus();
        edit->selectAll();
        // Deleting is a step of its own because the "empty" row types nothing afterwards, and a
        // mere selection would leave 15.06.2006 in the box.
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, typed);
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(s.form.Dates[0].value(), dayNumber);
        QCOMPARE(edit->text(), shown);
        // Colour and tool tip are each compared with the flag, so valid input must show neither
        // mark and refused input must show both.
        QCOMPARE(edit->palette().color(QPalette::Base) != normal, marked);
        QCOMPARE(!edit->toolTip().isEmpty(), marked);
        QCOMPARE(s.widget<QLabel>("lblPeriod")->text(), period);
        QCOMPARE(s.demo.errorBox->shownCount(), 0);
    }

    void exportTakesWhatTheBoxesShow_data() {
        QTest::addColumn<QString>("start");  // how the export is started
        QTest::newRow("click") << "click";
        QTest::newRow("access key") << "Alt+E";
        QTest::newRow("Enter on the button") << "Enter";
    }

    // Dates typed and not confirmed, postal codes typed: the export reads what the boxes show,
    // however it is started.
    void exportTakesWhatTheBoxesShow() {
        QFETCH(QString, start);
        Modal m;
        testing::BoxAnswerer& answerer = m.answerer;
        // The callback is registered before showModal, which returns only after the dialog has
        // closed; the steps below run inside that modal loop.
        testing::whenModalShown(QStringLiteral("SalesStatistic"), [&](QWidget* dialog) {
            QVERIFY(activated(dialog));  // access keys and focus work in the active window
            auto* button = dialog->findChild<QPushButton*>(QStringLiteral("cmdFunctions(0)"));
            // The export is made independent of the groups, as this test ticks none.
            m.form.chkGrpIndipendent.setValue(ui::kChecked);
            QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("txtPLZ(0)")),
                             QStringLiteral("0"));
            QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("txtPLZ(1)")),
                             QStringLiteral("99999"));
            auto* from = dialog->findChild<ui::qt::DateEdit*>(QStringLiteral("Dates(0)"));
            auto* to = dialog->findChild<ui::qt::DateEdit*>(QStringLiteral("Dates(1)"));
            from->setText(QStringLiteral("1.1.05"));  // as typed, never confirmed
            if (start == QLatin1String("Enter")) {
                button->setFocus();
                // Set after the focus has gone to the button, so no loss of focus follows that
                // could confirm the text. The export has to read the box itself.
                to->setText(QStringLiteral("12.2005"));
                QTest::keyClick(button, Qt::Key_Return);
            } else if (start == QLatin1String("Alt+E")) {
                // The focus stays in the date box here, since an access key starts the export
                // without first leaving the field.
                to->setFocus();
                QTest::keyClicks(to, QStringLiteral("12.2005"));
                QTest::keyClick(to, Qt::Key_E, Qt::AltModifier);
                // Polls, because the run may not have finished, or even begun, when the key press
                // returns.
                QTRY_VERIFY(m.form.exportRun().lastExportSucceeded());
            } else {
                to->setText(QStringLiteral("12.2005"));
                QTest::mouseClick(button, Qt::LeftButton);
            }
            QVERIFY(m.form.exportRun().lastExportSucceeded());
            // The export also writes the date back in its full form: "12.2005" becomes 01.12.2005
            // in the box, while the period line runs to the last day of that month.
            QCOMPARE(to->text(), QStringLiteral("01.12.2005"));
            QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("lblPeriod"))->text(),
                     QStringLiteral("Zeitraum: 01.01.2005 bis 31.12.2005"));
            dialog->close();
        });
        m.form.showModal(hostapi::WindowRef{});
        QCOMPARE(m.form.criteria.PeriodStart, 38353);  // 01.01.2005
        // The end is 38717 and not 38687, the number of 01.12.2005, because the whole of December
        // belongs to the period.
        QCOMPARE(m.form.criteria.PeriodEnd, 38717);    // 31.12.2005
        // The file name carries month and two-digit year of both ends: 01.2005 gives "0105" and
        // 12.2005 gives "1205".
        QVERIFY(QString::fromStdString(m.form.exportRun().lastFileName())
                    .contains(QStringLiteral("0105_1205")));
        QCOMPARE(m.demo.errorBox->shownCount(), 0);
        // Keeps the text of the last box titled "Achtung:" and stays empty if there was none. As
        // both dates and both postal codes were filled in, neither may be mentioned there.
        QString hints;
        for (const auto& box : answerer.shown) {
            if (box.title == QStringLiteral("Achtung:")) hints = box.text;
        }
        QVERIFY(!hints.contains(QStringLiteral("Zeitraum")));
        QVERIFY(!hints.contains(QStringLiteral("PLZ")));
    }

    // A text that is no date stays in its box and stops the export with a German message.
    void exportRefusesATextThatIsNoDate() {
        Modal m;
        testing::whenModalShown(QStringLiteral("SalesStatistic"), [&](QWidget* dialog) {
            QVERIFY(activated(dialog));
            auto* to = dialog->findChild<ui::qt::DateEdit*>(QStringLiteral("Dates(1)"));
            to->setFocus();
            QTest::keyClicks(to, QStringLiteral("31.02.2005"));
            QTest::keyClick(to, Qt::Key_E, Qt::AltModifier);
            // Waits for the message box to have been answered; the text in the date box is
            // compared after that.
            QTRY_VERIFY(!m.answerer.shown.empty());
            QCOMPARE(to->text(), QStringLiteral("31.02.2005"));
            dialog->close();
        });
        m.form.showModal(hostapi::WindowRef{});
        // Exactly one box: the refusal ends the attempt, with no further question and no report of
        // a finished export.
        QCOMPARE(m.answerer.shown.size(), std::size_t(1));
        QCOMPARE(m.answerer.shown[0].title, QStringLiteral("Nicht möglich!"));
        QCOMPARE(
            m.answerer.shown[0].text,
            QStringLiteral(
                "Das Enddatum '31.02.2005' ist kein gültiges Datum. Geben Sie es als TT.MM.JJJJ, "
                "T.M.JJ, TTMMJJJJ oder MM.JJJJ ein."));
        QCOMPARE(m.answerer.shown[0].icon, QMessageBox::Warning);
        // The export folder is still empty, so the run stopped before any file was created.
        QVERIFY(std::filesystem::is_empty(m.demo.exportDir));
        QCOMPARE(m.demo.errorBox->shownCount(), 0);
    }

    // The dialog worked by keyboard alone: Tab follows the layout on both criteria pages and
    // leaves the grids, arrows and Space tick a group, Alt+E exports, Escape is ignored while
    // the run goes on and is "&Schließen" afterwards.
    void workedByKeyboardAlone() {
        Modal m;
        QStringList page0;
        QStringList page1;
        // Starts as false, so the test also fails if the observer below is never reached.
        bool stayedDuringRun = false;
        testing::whenModalShown(QStringLiteral("SalesStatistic"), [&](QWidget* dialog) {
            QVERIFY(activated(dialog));
            auto* tabs = dialog->findChild<QTabWidget*>(QStringLiteral("SSTab1"));
            // Sends the key to whatever has the focus at that moment, as a keyboard does, so a
            // wrong Tab order misdirects the later input too.
            auto press = [](Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
                QTest::keyClick(QApplication::focusWidget(), key, modifiers);
            };
            // The control that has the focus, by its control's name.
            auto focused = [] {
                // The focus often sits on an inner widget, such as the table within a grid or the
                // tab bar within SSTab1, which has no name or one of Qt's own beginning with
                // "qt_". Climbing to the first other name gives the control; without any focus the
                // result is empty.
                QWidget* widget = QApplication::focusWidget();
                while (widget && (widget->objectName().isEmpty() ||
                                  widget->objectName().startsWith(QLatin1String("qt_")))) {
                    widget = widget->parentWidget();
                }
                return widget ? widget->objectName() : QString();
            };
            auto walk = [&](QStringList& names) {
                tabs->tabBar()->setFocus(Qt::TabFocusReason);
                // The name is noted before Tab is pressed, so "SSTab1" opens the list although it
                // is also what ends the loop. The limit of 30 stops a walk that doesn't come back
                // to the tab bar.
                do {
                    names << focused();
                    press(Qt::Key_Tab);
                } while (focused() != QLatin1String("SSTab1") && names.size() < 30);
            };
            walk(page0);
            press(Qt::Key_Right);  // the tab bar's arrows change the page
            QCOMPARE(tabs->currentIndex(), 1);
            walk(page1);
            press(Qt::Key_Left);

            // The walk ended on the tab bar, so one Tab reaches the start date and the next one
            // the end date.
            press(Qt::Key_Tab);
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("1.1.05"));
            press(Qt::Key_Tab);
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("12.2005"));
            while (focused() != QLatin1String("SSDBGrid1")) press(Qt::Key_Tab);
            // The grid starts on its first row, so Down moves to grid row 1, which is table row 2
            // in the check after the dialog has closed.
            press(Qt::Key_Down);
            press(Qt::Key_Space);  // ticks the second group
            QVERIFY(m.form.criteria.GroupGridPending);
            // Tab must leave the grid rather than go to the next cell. Leaving also writes the
            // pending tick.
            press(Qt::Key_Tab);
            QCOMPARE(focused(), QStringLiteral("chkGrpIndipendent"));

            // Escape is pressed when the progress list has exactly one line, which is in the
            // middle of the run and happens once. The result is only stored here and checked at
            // the end.
            const auto watch = m.form.List1.observe([&](ui::Change change) {
                if (change != ui::Change::Items || m.form.List1.listCount() != 1) return;
                QTest::keyClick(dialog, Qt::Key_Escape);
                stayedDuringRun = dialog->isVisible() && m.form.isLoaded();
            });
            press(Qt::Key_E, Qt::AltModifier);
            QTRY_VERIFY(m.form.exportRun().lastExportSucceeded());
            // Removed as soon as the run is over, since the observer refers to local variables of
            // this callback.
            m.form.List1.unobserve(watch);
            QVERIFY(dialog->isVisible());
            // The keyboard is back in the dialog, on the button that started the run.
            QTRY_COMPARE(focused(), QStringLiteral("cmdFunctions(0)"));
            press(Qt::Key_Escape);
            // Now Escape does close the dialog, which also lets showModal return.
            QVERIFY(!m.form.isLoaded());
        });
        m.form.showModal(hostapi::WindowRef{});
        // One stop per option group, on its selected button.
        QCOMPARE(page0,
                 (QStringList{"SSTab1", "Dates(0)", "Dates(1)", "txtPLZ(0)", "txtPLZ(1)",
                              "SSDBGrid1", "chkGrpIndipendent", "optExport(1)", "cmdSelectClient",
                              "txtTargetDir", "Command1", "optFileFormat(0)", "chkNoHeadline",
                              "cmdFunctions(0)", "cmdFunctions(1)"}));
        // SSDBGrid2 is missing from the second page because it is disabled while
        // chkSpecProdClsSums is not set.
        QCOMPARE(page1, (QStringList{"SSTab1", "chkSpecProdClsSums", "cmdFunctions(0)",
                                     "cmdFunctions(1)"}));
        QVERIFY(stayedDuringRun);
        QCOMPARE(m.form.criteria.GroupTable.cell(2, 0), std::string("-1"));
        QCOMPARE(m.form.criteria.PeriodStart, 38353);
        QCOMPARE(m.form.criteria.PeriodEnd, 38717);
        QCOMPARE(m.demo.errorBox->shownCount(), 0);
    }

    // The refused date gets the keyboard back: after OK on "Nicht möglich!" the red box has the
    // focus with its text selected, and typing replaces it.
    void refusedDateGetsTheFocusBack() {
        Modal m;
        testing::whenModalShown(QStringLiteral("SalesStatistic"), [&](QWidget* dialog) {
            QVERIFY(activated(dialog));
            auto* from = dialog->findChild<ui::qt::DateEdit*>(QStringLiteral("Dates(0)"));
            from->setFocus(Qt::TabFocusReason);
            QTest::keyClicks(from, QStringLiteral("31.02.2005"));
            // The focus moves away first, so finding it in the date box later proves that it was
            // brought back.
            QTest::keyClick(from, Qt::Key_Tab);
            QVERIFY(!from->hasFocus());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_E, Qt::AltModifier);
            QTRY_VERIFY(!m.answerer.shown.empty());
            // Polls, as the focus returns only after the message box has closed.
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(from));
            QCOMPARE(from->selectedText(), QStringLiteral("31.02.2005"));
            // If the old text were not selected, the typing would be added to it instead of
            // replacing it.
            QTest::keyClicks(from, QStringLiteral("1.3.05"));
            QCOMPARE(from->text(), QStringLiteral("1.3.05"));
            dialog->close();
        });
        m.form.showModal(hostapi::WindowRef{});
        QCOMPARE(m.answerer.shown.size(), std::size_t(1));
        QCOMPARE(m.answerer.shown[0].title, QStringLiteral("Nicht möglich!"));
        QVERIFY(std::filesystem::is_empty(m.demo.exportDir));
    }

    // The period beside the boxes follows every keystroke, and an export started while the end
    // date is still being typed covers the period the line shows.
    void periodFollowsEveryKeystroke() {
        Modal m;
        QStringList lines;
        QString beforeExport;
        testing::whenModalShown(QStringLiteral("SalesStatistic"), [&](QWidget* dialog) {
            QVERIFY(activated(dialog));
            m.form.chkGrpIndipendent.setValue(ui::kChecked);
            m.form.Dates[0].setValue(38657);  // 01.11.2005
            // Starts with a complete period, so each later state of the line comes from the keys
            // pressed below.
            m.form.Dates[1].setValue(38687);  // 01.12.2005
            auto* period = dialog->findChild<QLabel*>(QStringLiteral("lblPeriod"));
            auto* to = dialog->findChild<ui::qt::DateEdit*>(QStringLiteral("Dates(1)"));
            to->setFocus(Qt::TabFocusReason);
            to->selectAll();
            QTest::keyClick(to, Qt::Key_Delete);
            // With the end box emptied the period is open, and the line reads "ab 01.11.2005".
            lines << period->text();
            // "1.1.06" has six characters, which with the line after Delete makes seven entries.
            // The five beginnings from "1" to "1.1.0" are incomplete, and the last digit completes
            // the date.
            for (const QChar c : QStringLiteral("1.1.06")) {
                QTest::keyClicks(to, QString(c));
                lines << period->text();
            }
            beforeExport = period->text();
            // Pressed with the focus still in the box and without Return, so the end date has not
            // been confirmed when the export starts.
            QTest::keyClick(to, Qt::Key_E, Qt::AltModifier);
            QTRY_VERIFY(m.form.exportRun().lastExportSucceeded());
            dialog->close();
        });
        m.form.showModal(hostapi::WindowRef{});
        const QString incomplete = QStringLiteral("Zeitraum: Datum unvollständig");
        QCOMPARE(lines, (QStringList{QStringLiteral("Zeitraum: ab 01.11.2005"), incomplete,
                                     incomplete, incomplete, incomplete, incomplete,
                                     QStringLiteral("Zeitraum: 01.11.2005 bis 31.01.2006")}));
        QCOMPARE(beforeExport, QStringLiteral("Zeitraum: 01.11.2005 bis 31.01.2006"));
        QCOMPARE(m.form.criteria.PeriodStart, 38657);
        // The typed 01.01.2006 is 38718; the period ends 30 days later, on the last day of
        // January.
        QCOMPARE(m.form.criteria.PeriodEnd, 38748);  // 31.01.2006
        QCOMPARE(m.demo.errorBox->shownCount(), 0);
    }

    // Each option group is one Tab stop; the arrows move inside it and choose as they move.
    void optionGroupsAreOneTabStopWithArrowsInside() {
        Shown s;
        QVERIFY(activated(s.view.get()));
        auto* grouped = s.widget<QRadioButton>("optExport(0)");
        auto* detail = s.widget<QRadioButton>("optExport(1)");
        // The steps below rely on the second button being the selected one after loading.
        QVERIFY(detail->isChecked());
        s.widget<QCheckBox>("chkGrpIndipendent")->setFocus(Qt::TabFocusReason);
        // Tab from the check box must land on the selected button, although it is the second of
        // its group.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(detail));
        QTest::keyClick(detail, Qt::Key_Up);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(grouped));
        QVERIFY(s.form.optExport[0].value());
        QVERIFY(!s.widget<QToolButton>("cmdSelectClient")->isEnabled());  // its handler ran
        // The customer button was disabled by the change to grouped output, so Tab passes it by
        // and goes on to the export folder.
        QTest::keyClick(grouped, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("txtTargetDir"));
        // Going backwards also enters the group at its selected button, not at the one nearest in
        // the order.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(grouped));

        auto* xls = s.widget<QRadioButton>("optFileFormat(0)");
        auto* xlsx = s.widget<QRadioButton>("optFileFormat(1)");
        xls->setFocus(Qt::TabFocusReason);
        QTest::keyClick(xls, Qt::Key_Right);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(xlsx));
        QVERIFY(s.form.optFileFormat[1].value());
        QTest::keyClick(xlsx, Qt::Key_Right);  // round to the first
        QVERIFY(s.form.optFileFormat[0].value());
        QCOMPARE(s.demo.errorBox->shownCount(), 0);
    }

    // "mit Auswertung (Diagramme)" stands beside the formats and is enabled for the .xlsx only.
    void chartsOptionFollowsTheFormat() {
        Shown s;
        auto* charts = s.widget<QCheckBox>("chkCharts");
        QCOMPARE(charts->text(), QStringLiteral("mit Auswertung (Diagramme)"));
        // The dialog opens with the first format selected, so the charts box must start out
        // disabled.
        QVERIFY(s.form.optFileFormat[0].value());
        QVERIFY(!charts->isEnabled());
        QTest::mouseClick(s.widget<QRadioButton>("optFileFormat(1)"), Qt::LeftButton);
        QVERIFY(charts->isEnabled());
        QTest::mouseClick(charts, Qt::LeftButton);
        QCOMPARE(s.form.chkCharts.value(), ui::kChecked);
        // Going back to the first format must disable the box again, even though it has just been
        // ticked.
        QTest::mouseClick(s.widget<QRadioButton>("optFileFormat(0)"), Qt::LeftButton);
        QVERIFY(!charts->isEnabled());
        QCOMPARE(s.demo.errorBox->shownCount(), 0);
    }

    // A grid reached by keyboard shows its current row and a focus frame; left, its selection
    // turns grey; Ctrl+End reaches the last row of the table in one press.
    void gridsShowTheirFocus() {
        Shown s;
        QVERIFY(activated(s.view.get()));
        QTableView* groups = s.table("SSDBGrid1");
        // The check box has an unchanged palette, so its highlight colour serves as the measure
        // for a grid with the focus.
        const QColor focused = s.widget<QCheckBox>("chkGrpIndipendent")
                                   ->palette()
                                   .color(QPalette::Active, QPalette::Highlight);
        s.widget<QCheckBox>("chkGrpIndipendent")->setFocus(Qt::TabFocusReason);
        // The grid comes just before this check box in the Tab order, so Shift+Tab enters it by
        // keyboard.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(groups));
        QVERIFY(groups->selectionModel()->isRowSelected(0, QModelIndex()));
        QCOMPARE(groups->palette().color(QPalette::Active, QPalette::Highlight), focused);
        QTest::keyClick(groups, Qt::Key_Down);
        QVERIFY(groups->selectionModel()->isRowSelected(1, QModelIndex()));
        QTest::keyClick(groups, Qt::Key_Tab);
        // The row stays selected after the focus has left; only its colour changes. The Active
        // colours are compared because the window itself is still the active one.
        QVERIFY(groups->selectionModel()->isRowSelected(1, QModelIndex()));
        QVERIFY(groups->palette().color(QPalette::Active, QPalette::Highlight) != focused);

        s.selectTab(1);
        // The class grid can take the focus only once this box has enabled it.
        QTest::mouseClick(s.widget<QCheckBox>("chkSpecProdClsSums"), Qt::LeftButton, {},
                          QPoint(8, 8));
        QTableView* classes = s.table("SSDBGrid2");
        classes->setFocus(Qt::TabFocusReason);
        // Makes sure that rows are still to be fetched, so Ctrl+End has to load them before it can
        // reach the end.
        QVERIFY(classes->model()->rowCount() < s.form.criteria.ProdClsTable.lastRow());
        QTest::keyClick(classes, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(classes->currentIndex().row(), s.form.criteria.ProdClsTable.lastRow() - 1);
        // The last row must be scrolled into view as well as being current.
        QVERIFY(classes->viewport()->rect().contains(
            classes->visualRect(classes->currentIndex()).center()));
        // The form's own grid follows the view, with the same count from 0.
        QCOMPARE(s.form.SSDBGrid2.currentRow(),
                 std::optional<int32_t>(s.form.criteria.ProdClsTable.lastRow() - 1));
    }

    // The export folder's context menu, here by the context-menu key: "Pfad kopieren" puts
    // the path on the clipboard; "Ordner öffnen" is there for a folder that exists.
    void exportFolderHasAContextMenu() {
        Shown s;
        QVERIFY(activated(s.view.get()));
        auto* target = s.widget<QLineEdit>("txtTargetDir");
        // Emptied first, so that an older clipboard text can't satisfy the check below.
        QGuiApplication::clipboard()->clear();
        QStringList offered;
        QList<bool> enabled;
        // The menu runs its own event loop within the key press that opens it. The handler is
        // therefore queued beforehand and does its work while the menu is open.
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            // Without a menu the lists stay empty, and the comparisons below fail.
            if (!menu) return;
            for (QAction* action : menu->actions()) {
                offered << action->text();
                enabled << action->isEnabled();
            }
            // Chooses the first entry, "Pfad kopieren", by keyboard; that also closes the menu and
            // lets the key press return.
            menu->setActiveAction(menu->actions().first());
            QTest::keyClick(menu, Qt::Key_Return);
        });
        target->setFocus(Qt::TabFocusReason);
        QTest::keyClick(target, Qt::Key_Menu);
        QCOMPARE(offered,
                 (QStringList{QStringLiteral("Pfad kopieren"), QStringLiteral("Ordner öffnen")}));
        QCOMPARE(enabled, (QList<bool>{true, true}));
        QCOMPARE(QGuiApplication::clipboard()->text().toStdString(), s.demo.exportDir.string());
        QCOMPARE(s.demo.errorBox->shownCount(), 0);
    }

    // The address dialog opens as wide as its columns need, but within 90 % of the screen's
    // width, centred over the export dialog as far as the screen allows.
    void addressDialogOpensOverItsOwnerWithinTheScreen() {
        Shown s;
        // The customer button is enabled only for the detail output.
        QTest::mouseClick(s.widget<QRadioButton>("optExport(1)"), Qt::LeftButton, {}, QPoint(8, 8));
        QRect placed;
        QRect room;
        int needed = 0;
        int shown = 0;
        // The measurements are taken while the dialog is open and compared after it has closed.
        testing::whenModalShown(QStringLiteral("AddrAuswahl"), [&](QWidget* dialog) {
            room = dialog->screen()->availableGeometry();
            placed = dialog->frameGeometry();
            auto* grid = dialog->findChild<ui::qt::GridWidget*>(QStringLiteral("SSDBGrid1"));
            needed = grid->contentsWidth();
            shown = grid->width();
            dialog->close();
        });
        // Moves the owner to a known corner, so centring over the owner and centring on the screen
        // give different positions.
        s.view->move(40, 30);
        QTest::mouseClick(s.widget<QToolButton>("cmdSelectClient"), Qt::LeftButton);
        QVERIFY(room.contains(placed));
        QCOMPARE(placed.width() <= room.width() * 9 / 10, true);
        // The list's columns are wider than that: the dialog takes all it may.
        QVERIFY(needed > shown);
        // One pixel is allowed for rounding: on a screen 1280 wide the limit is 1152, and 1151
        // still passes.
        QVERIFY(placed.width() >= room.width() * 9 / 10 - 1);
        const QRect owner = s.view->frameGeometry();
        const int centred = owner.center().x() - placed.width() / 2;
        // QRect::right() is one less than left plus width, hence the + 1. With a room from 0 to
        // 1279 and a dialog 1152 wide, the left edge may lie between 0 and 128. The upper bound
        // isn't below the lower one, as the dialog was found to fit into the room.
        const int expected = std::clamp(centred, room.left(), room.right() + 1 - placed.width());
        QVERIFY2(std::abs(placed.left() - expected) <= 1,
                 qPrintable(QStringLiteral("%1 / %2").arg(placed.left()).arg(expected)));
    }

    void customerPickedThroughTheAddressDialog() {
        Shown s;
        QTest::mouseClick(s.widget<QRadioButton>("optExport(1)"), Qt::LeftButton, {}, QPoint(8, 8));
        bool searched = false;
        // Registered before the click on cmdSelectClient, which doesn't return until the address
        // dialog has closed.
        testing::whenModalShown(QStringLiteral("AddrAuswahl"), [&searched](QWidget* dialog) {
            QCOMPARE(dialog->windowTitle(),
                     QStringLiteral("Ansprechpartner von [Musterfirma Elektro-Großhandel GmbH]"));
            auto* search = dialog->findChild<QLineEdit*>(QStringLiteral("Suchtext"));
            QVERIFY(search);
            QTest::keyClicks(search, QStringLiteral("zz"));
            QTest::keyClick(search, Qt::Key_Return);
            QTableView* table =
                dialog->findChild<ui::qt::GridWidget*>(QStringLiteral("SSDBGrid1"))->table();
            QCOMPARE(table->model()->rowCount(), 1);
            QCOMPARE(table->model()->index(0, 1).data().toString(),
                     QStringLiteral("Zander; Söhne"));
            searched = true;
            // The position is taken after the search, when the list has shrunk to the one match.
            const QPoint cell = table->visualRect(table->model()->index(0, 2)).center();
            // A double click is a click and a second press (QTest's double click alone has no
            // press).
            QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell);
            QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell);
        });
        QTest::mouseClick(s.widget<QToolButton>("cmdSelectClient"), Qt::LeftButton);
        QVERIFY(searched);
        QCOMPARE(s.widget<QLineEdit>("txtClient")->text(),
                 QStringLiteral("Zzander, 80331 München"));
        QVERIFY(s.widget<QLineEdit>("txtClient")->isEnabled());
        // A chosen customer replaces the other restrictions, so the postal codes and the groups
        // are disabled.
        QVERIFY(!s.widget<QLineEdit>("txtPLZ(0)")->isEnabled());
        QVERIFY(!s.table("SSDBGrid1")->isEnabled());
        QCOMPARE(s.form.criteria.SelClientAddrId, 900002);

        // The context-menu key or a right click on the customer offers to lift the restriction
        // (the host's pop-up menu); dismissed ("0") it changes nothing.
        std::vector<std::string> offered;
        std::string answer = "0";
        // The menu's choice comes from this function. It captures answer by reference, so a later
        // assignment changes what the next menu returns.
        s.demo.desktop->popupMenu().setPolicy(
            [&](const std::vector<host::PopupMenu::Entry>& entries) {
                for (const auto& entry : entries) offered.push_back(entry.caption);
                return answer;
            });
        QTest::keyClick(s.widget<QLineEdit>("txtClient"), Qt::Key_Menu);
        QCOMPARE(offered, std::vector<std::string>{"Einschränkung auf Adresse aufheben"});
        QCOMPARE(s.form.criteria.SelClientAddrId, 900002);
        // Cleared so that the next comparison sees only the captions of the second menu.
        offered.clear();
        answer = "1";
        QTest::mouseClick(s.widget<QLineEdit>("txtClient"), Qt::RightButton);
        QCOMPARE(offered, std::vector<std::string>{"Einschränkung auf Adresse aufheben"});
        // Choosing the entry empties the text and sets the stored address to 0, which means no
        // restriction, and the other criteria become available again. The text box stays enabled
        // although it is empty, unlike just after loading.
        QCOMPARE(s.widget<QLineEdit>("txtClient")->text(), QString());
        QVERIFY(s.widget<QLineEdit>("txtClient")->isEnabled());
        QVERIFY(s.widget<QLineEdit>("txtPLZ(0)")->isEnabled());
        QVERIFY(s.table("SSDBGrid1")->isEnabled());
        QCOMPARE(s.form.criteria.SelClientAddrId, 0);
        QCOMPARE(s.demo.errorBox->shownCount(), 0);
    }

    // Three exports in a row in one open dialog: each one starts its progress list anew, locks
    // the criteria pages while it runs and ends without an error box; the second and third
    // answer the overwrite question with its default ("Nein": a new "_n" name).
    void threeExportsInOneDialog() {
        Modal m;
        // Binds the members of Modal in the order of their declaration, so any change to that
        // struct has to be repeated here.
        auto& [demo, toolkit, chooser, form, answerer] = m;
        QList<QStringList> runs;
        QList<bool> lockedWhileRunning;
        testing::whenModalShown(QStringLiteral("SalesStatistic"), [&](QWidget* dialog) {
            auto* tabs = dialog->findChild<QTabWidget*>(QStringLiteral("SSTab1"));
            auto* list = dialog->findChild<QListWidget*>(QStringLiteral("List1"));
            auto* exportButton = dialog->findChild<QPushButton*>(QStringLiteral("cmdFunctions(0)"));
            bool locked = true;
            const auto watch = form.List1.observe([&](ui::Change change) {
                // Looks from the second progress line on. A single moment with an open criteria
                // page turns locked to false for the rest of the run.
                if (change != ui::Change::Items || form.List1.listCount() < 2) return;
                locked = locked && !tabs->isTabEnabled(0) && !tabs->isTabEnabled(1) &&
                         tabs->currentIndex() == 2;
            });
            for (int run = 0; run < 3; ++run) {
                locked = true;
                // The click returns only when the export is over and its message boxes are
                // answered, so the list can be read right away.
                QTest::mouseClick(exportButton, Qt::LeftButton);
                lockedWhileRunning << locked;
                QStringList lines;
                // Cuts off the ten characters in front of the message, which end in ": ", so that
                // the lines of different runs can be compared.
                for (int i = 0; i < list->count(); ++i) lines << list->item(i)->text().mid(10);
                runs << lines;
                QVERIFY(tabs->isTabEnabled(0));
                QVERIFY(tabs->isTabEnabled(1));
            }
            // Removed before locked, to which the observer refers, goes out of scope.
            form.List1.unobserve(watch);
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("cmdFunctions(1)")),
                              Qt::LeftButton);
        });
        form.showModal(hostapi::WindowRef{});
        QCOMPARE(demo.errorBox->shownCount(), 0);
        QCOMPARE(runs.size(), 3);
        QCOMPARE(lockedWhileRunning, (QList<bool>{true, true, true}));
        QCOMPARE(runs[0].first(), QStringLiteral("Start Umsatzexport"));
        QCOMPARE(runs[0].last(), QStringLiteral("Beendet"));
        // More than three lines also show that the observer got past its limit of two and really
        // checked the pages.
        QVERIFY(runs[0].size() > 3);
        for (int run = 1; run < 3; ++run) {
            // The same lines; only the workbook's name differs ("_1", "_2").
            QCOMPARE(runs[run].size(), runs[0].size());
            for (int i = 0; i < runs[0].size(); ++i) {
                // In run 1 a name ending in "_1.xls" is turned back into ".xls", after which each
                // line must equal that of the first run.
                QCOMPARE(QString(runs[run][i])
                             .replace(QStringLiteral("_%1.xls").arg(run), QStringLiteral(".xls")),
                         runs[0][i]);
            }
        }
        QStringList titles;
        for (const auto& box : answerer.shown) titles << box.title;
        QCOMPARE(titles.count(QStringLiteral("Information")), 3);
        // The first export finds no file in its way, so only the other two have to ask.
        QCOMPARE(titles.count(QStringLiteral("Existierende Datei überschreiben?")), 2);
        std::vector<std::string> workbooks;
        for (const auto& entry : std::filesystem::directory_iterator(demo.exportDir)) {
            if (entry.path().extension() == ".xls")
                workbooks.push_back(entry.path().stem().string());
        }
        // Directory entries come in no fixed order. Sorted, the plain name stands first, followed
        // by those with "_1" and "_2" added.
        std::sort(workbooks.begin(), workbooks.end());
        QCOMPARE(workbooks.size(), std::size_t(3));
        QVERIFY(workbooks[1] == workbooks[0] + "_1" && workbooks[2] == workbooks[0] + "_2");
        // Each run disables the host's window once and enables it once, so nothing stays locked
        // afterwards.
        QCOMPARE(demo.desktop->disableCount(), 3);
        QCOMPARE(demo.desktop->enableCount(), 3);
    }

    void wholeExportStartedByClickingExportieren() {
        Modal m;
        auto& [demo, toolkit, chooser, form, answerer] = m;
        bool ran = false;
        QStringList progress;
        testing::whenModalShown(QStringLiteral("SalesStatistic"), [&](QWidget* dialog) {
            auto* start = dialog->findChild<ui::qt::DateEdit*>(QStringLiteral("Dates(0)"));
            auto* end = dialog->findChild<ui::qt::DateEdit*>(QStringLiteral("Dates(1)"));
            // Both boxes are filled the way a user does it: select the old text, type over it and
            // confirm with Return.
            for (auto [edit, text] :
                 {std::pair{start, "01.01.2004"}, std::pair{end, "31.12.2008"}}) {
                edit->setFocus();
                edit->selectAll();
                QTest::keyClicks(edit, QString::fromLatin1(text));
                QTest::keyClick(edit, Qt::Key_Return);
            }
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("cmdFunctions(0)")),
                              Qt::LeftButton);
            // Shows that the callback got beyond the export; without it, a dialog that never
            // appeared could go unnoticed.
            ran = true;
            auto* tabs = dialog->findChild<QTabWidget*>(QStringLiteral("SSTab1"));
            QVERIFY(tabs->isTabVisible(2));
            QCOMPARE(tabs->currentIndex(), 2);
            // The criteria pages are open again once the run has ended, while the progress page
            // stays in front.
            QVERIFY(tabs->isTabEnabled(0));
            auto* list = dialog->findChild<QListWidget*>(QStringLiteral("List1"));
            for (int i = 0; i < list->count(); ++i) progress << list->item(i)->text();
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("cmdFunctions(1)")),
                              Qt::LeftButton);
        });
        form.showModal(hostapi::WindowRef{});
        QVERIFY(ran);
        QVERIFY(!form.isLoaded());
        QCOMPARE(demo.errorBox->shownCount(), 0);
        // Checked before back(), which needs at least one element.
        QVERIFY(!answerer.shown.empty());
        const auto& last = answerer.shown.back();
        QCOMPARE(last.icon, QMessageBox::Information);
        QCOMPARE(last.title, QStringLiteral("Information"));
        QCOMPARE(last.buttons, QStringList{QStringLiteral("OK")});
        QVERIFY(!progress.isEmpty());
        QVERIFY(progress.first().endsWith(QStringLiteral(": Start Umsatzexport")));
        QVERIFY(progress.last().endsWith(QStringLiteral(": Beendet")));
        // The window was repainted during the export, so the progress could be seen while the run
        // was going on.
        QVERIFY(toolkit.throttle().paints() > 0);
        int workbooks = 0;
        for (const auto& entry : std::filesystem::directory_iterator(demo.exportDir)) {
            if (entry.path().extension() == ".xls") ++workbooks;
        }
        QCOMPARE(workbooks, 1);
        // However often the host was disabled, it was enabled again as often.
        QCOMPARE(demo.desktop->disableCount(), demo.desktop->enableCount());
    }
};

// Supplies main with an application object and runs the test slots. The include below is needed
// because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(ExportDialogViewTest)
#include "export_dialog_view_test.moc"
