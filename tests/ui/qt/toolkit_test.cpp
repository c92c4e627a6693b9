// The Qt toolkit without any dialog: message boxes, the hourglass, coalesced repaints, a list
// box's progress lines, and forms shown through the factory of views it is made with.
#include <QApplication>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QTest>
#include <QToolTip>
#include <QHelpEvent>

#include <memory>

#include "session/failure.h"
#include "test_support/temp_dir.h"
#include "ui/form.h"
#include "ui/label.h"
#include "ui/list_box.h"
#include "ui/qt/control_binding.h"
#include "ui/qt/form_view.h"
#include "ui/qt/qt_test_helpers.h"
#include "ui/qt/qt_toolkit.h"
#include "ui/qt/repaint_throttle.h"

using namespace velmora;
// QTest's columns and QFETCH carry values through Qt's meta-type system, which must know these
// enums; the macro has to stand outside any namespace.
Q_DECLARE_METATYPE(velmora::ui::MsgButtons)
Q_DECLARE_METATYPE(velmora::ui::MsgIcon)
Q_DECLARE_METATYPE(velmora::ui::MsgDefault)
Q_DECLARE_METATYPE(velmora::ui::MsgResult)

namespace {

// For tests that show no form: QtToolkit needs a factory, but message boxes and the pointer make
// no use of the views it would build.
std::unique_ptr<ui::qt::FormView> noViews(ui::Form&, ui::qt::QtToolkit&, QWidget*) {
    return nullptr;
}

}  // namespace

// Qt Test runs each private slot as a test, except that initTestCase runs once before the others
// and messageBoxes_data fills the table from which messageBoxes is run row by row.
class ToolkitTest : public QObject {
    Q_OBJECT

    testing::TempDir m_home{"velmora-toolkit"};

private slots:
    void initTestCase() { testing::useTemporaryUserFolders(m_home); }

    // Each row streams its values in the order in which the columns are added here; a value out of
    // place would not match its column's type or would land in the wrong one.
    void messageBoxes_data() {
        QTest::addColumn<ui::MsgButtons>("buttons");
        QTest::addColumn<ui::MsgIcon>("icon");
        QTest::addColumn<ui::MsgDefault>("defaultButton");
        QTest::addColumn<QString>("press");  // empty: the default button
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("defaultText");
        QTest::addColumn<int>("qtIcon");
        QTest::addColumn<ui::MsgResult>("result");
        QTest::newRow("result") << ui::MsgButtons::OK << ui::MsgIcon::Information
                                << ui::MsgDefault::Button1 << "" << QStringList{"OK"} << "OK"
                                << int(QMessageBox::Information) << ui::MsgResult::OK;
        // Exclamation has no namesake in Qt and is expected as QMessageBox::Warning.
        QTest::newRow("refusal") << ui::MsgButtons::OK << ui::MsgIcon::Exclamation
                                 << ui::MsgDefault::Button1 << "" << QStringList{"OK"} << "OK"
                                 << int(QMessageBox::Warning) << ui::MsgResult::OK;
        QTest::newRow("hint confirmed")
            << ui::MsgButtons::OKCancel << ui::MsgIcon::Question << ui::MsgDefault::Button1 << ""
            << QStringList{"OK", "Abbrechen"} << "OK" << int(QMessageBox::Question)
            << ui::MsgResult::OK;
        QTest::newRow("hint cancelled")
            << ui::MsgButtons::OKCancel << ui::MsgIcon::Question << ui::MsgDefault::Button1
            << "Abbrechen" << QStringList{"OK", "Abbrechen"} << "OK" << int(QMessageBox::Question)
            << ui::MsgResult::Cancel;
        // Default buttons are counted from 1 in the order Ja, Nein, Abbrechen, so Button2 is
        // "&Nein", and confirming without a choice answers No.
        QTest::newRow("overwrite, default no")
            << ui::MsgButtons::YesNoCancel << ui::MsgIcon::Question << ui::MsgDefault::Button2 << ""
            << QStringList{"&Ja", "&Nein", "Abbrechen"} << "&Nein" << int(QMessageBox::Question)
            << ui::MsgResult::No;
        // The pressed button and the default differ here: the result must follow the press, while
        // the box still shows "&Nein" as its default.
        QTest::newRow("overwrite, yes")
            << ui::MsgButtons::YesNoCancel << ui::MsgIcon::Question << ui::MsgDefault::Button2
            << "&Ja" << QStringList{"&Ja", "&Nein", "Abbrechen"} << "&Nein"
            << int(QMessageBox::Question) << ui::MsgResult::Yes;
        // The third of three buttons is "Abbrechen", so accepting the default gives Cancel.
        QTest::newRow("critical, third default")
            << ui::MsgButtons::YesNoCancel << ui::MsgIcon::Critical << ui::MsgDefault::Button3 << ""
            << QStringList{"&Ja", "&Nein", "Abbrechen"} << "Abbrechen" << int(QMessageBox::Critical)
            << ui::MsgResult::Cancel;
    }

    void messageBoxes() {
        QFETCH(ui::MsgButtons, buttons);
        QFETCH(ui::MsgIcon, icon);
        QFETCH(ui::MsgDefault, defaultButton);
        QFETCH(QString, press);
        QFETCH(QStringList, texts);
        QFETCH(QString, defaultText);
        QFETCH(int, qtIcon);
        QFETCH(ui::MsgResult, result);
        ui::qt::QtToolkit toolkit{noViews};
        // Must exist before the box is opened: messageBox blocks until it is answered, and the
        // answerer's timer presses the button from within that wait. An empty `press` leaves it to
        // the default button.
        testing::BoxAnswerer answerer(press);
        ui::MessageBoxRequest request;
        request.text = "Die Datei existiert bereits.";
        request.title = "Existierende Datei überschreiben?";
        request.buttons = buttons;
        request.icon = icon;
        request.defaultButton = defaultButton;
        QCOMPARE(toolkit.messageBox(request), result);
        // Checked before front() is used, and it makes sure that one request put up exactly one
        // box.
        QCOMPARE(answerer.shown.size(), std::size_t{1});
        const auto& shown = answerer.shown.front();
        QCOMPARE(shown.title, QStringLiteral("Existierende Datei überschreiben?"));
        QCOMPARE(shown.text, QStringLiteral("Die Datei existiert bereits."));
        QCOMPARE(int(shown.icon), qtIcon);
        // The platform orders the buttons by their roles.
        QStringList shownButtons = shown.buttons;
        shownButtons.sort();
        // QFETCH made a local copy, so sorting it leaves the table's row as it was. The default
        // button is compared by its text below, since sorting gives up the positions.
        texts.sort();
        QCOMPARE(shownButtons, texts);
        QCOMPARE(shown.defaultButton, defaultText);
    }

    void hourglassIsTheOverrideCursor() {
        ui::qt::QtToolkit toolkit{noViews};
        QVERIFY(!QApplication::overrideCursor());
        toolkit.setMousePointer(ui::MousePointer::Hourglass);
        // Qt keeps override cursors on a stack, where each one set needs its own restore. A
        // toolkit that pushed a second hourglass here would still show one after the single reset
        // below.
        toolkit.setMousePointer(ui::MousePointer::Hourglass);
        QVERIFY(QApplication::overrideCursor());
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        toolkit.setMousePointer(ui::MousePointer::Default);
        QVERIFY(
            !QApplication::overrideCursor());  // set twice, restored once: no cursor left behind
    }

    // The toolkit shows the window its factory builds for the form, modally over the owner, and
    // refuses a form the factory builds none for.
    void formsAreShownInTheWindowTheFactoryBuilds() {
        // The form the factory was last asked about; it shows that the refused form did reach the
        // factory.
        const ui::Form* asked = nullptr;
        ui::qt::QtToolkit toolkit{[&asked](ui::Form& form, ui::qt::QtToolkit&,
                                           QWidget* parent) -> std::unique_ptr<ui::qt::FormView> {
            asked = &form;
            if (form.name() != "Fenster") return nullptr;
            auto view = std::make_unique<ui::qt::FormView>(form, parent);
            // whenModalShown finds the window by this name; without it the action would never run
            // and showModal would go on waiting.
            view->setObjectName(QStringLiteral("Fenster"));
            return view;
        }};
        ui::Form shown{toolkit, "Fenster"};
        shown.setCaption("Ein Fenster");
        QString title;
        bool modal = false;
        // Arranged before showModal, which does not return until the window is gone. A failed
        // QVERIFY inside leaves just this action, after which the helper closes the window so that
        // the test can end.
        testing::whenModalShown(QStringLiteral("Fenster"), [&](QWidget* window) {
            title = window->windowTitle();
            modal = window->isModal();
            QVERIFY(toolkit.viewOf(shown) == window);
            // Unloading the form from inside its own modal loop is what lets showModal return.
            shown.unload();
        });
        shown.showModal(hostapi::WindowRef{});
        QCOMPARE(asked, &shown);
        QCOMPARE(title, QStringLiteral("Ein Fenster"));
        QVERIFY(modal);
        QVERIFY(!shown.isLoaded());
        // The toolkit must forget the view along with the form; otherwise it would still hand out
        // a window that is no longer in use.
        QVERIFY(!toolkit.viewOf(shown));

        ui::Form other{toolkit, "Anderes"};
        try {
            other.showModal(hostapi::WindowRef{});
            // Reached only when showModal returned without throwing, which would mean the missing
            // view went unnoticed.
            QFAIL("a form without a window was shown");
        } catch (const Failure& failure) {
            QCOMPARE(QString::fromStdString(failure.description()),
                     QStringLiteral("Für das Formular 'Anderes' gibt es keine Ansicht."));
        }
        QCOMPARE(asked, &other);
        // The refused form must not stay half loaded.
        QVERIFY(!other.isLoaded());
    }

    void repaintRequestsAreCoalesced() {
        QListWidget list;
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        // The throttle is given an interval of 50 milliseconds, the figure the limit below is
        // worked out from.
        ui::qt::RepaintThrottle throttle(50);
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < 5000; ++i) {
            list.addItem(QString::number(i));
            throttle.request(&list);
        }
        const qint64 elapsed = clock.elapsed();
        QVERIFY(throttle.paints() >= 1);
        // One paint per full 50 milliseconds, with two to spare: a loop of 120 milliseconds allows
        // 120 / 50 + 2 = 4 paints for its 5000 requests.
        QVERIFY2(throttle.paints() <= elapsed / 50 + 2,
                 qPrintable(QString::number(throttle.paints())));
        const int beforeEnd = throttle.paints();
        // The last request is painted once the event loop runs again.
        QTRY_VERIFY(!throttle.pending());
        // However many requests were still waiting, they share a single further paint.
        QVERIFY(throttle.paints() <= beforeEnd + 1);
    }

    // A label's caption is a QLabel's text and a frame's the title of its QGroupBox, and each
    // follows the caption's changes.
    void captionsShowAsTextOrTitle() {
        ui::Label label;
        ui::Label frame;
        label.setCaption("Zeitraum");
        frame.setCaption("Ausgabe");
        QLabel text;
        QGroupBox box;
        // The captions were set before binding, so the first checks show that binding takes over
        // the present text and the later ones that it follows changes.
        ui::qt::bindLabel(&text, label);
        ui::qt::bindLabel(&box, frame);
        QCOMPARE(text.text(), QStringLiteral("Zeitraum"));
        QCOMPARE(box.title(), QStringLiteral("Ausgabe"));
        label.setCaption("Dateiformat");
        frame.setCaption("Ausgabe für Excel");
        QCOMPARE(text.text(), QStringLiteral("Dateiformat"));
        QCOMPARE(box.title(), QStringLiteral("Ausgabe für Excel"));
    }

    // A run replaces its progress line for every record. Showing the current line lays out the
    // text of every line, so the widget shows it once the events are handled, not per record;
    // then the last line is the current one and in view.
    void progressLinesShowTheirSelectionOnceTheEventsAreHandled() {
        ui::ListBox list;  // outlives the widget bound to it
        QListWidget widget;
        widget.resize(300, 120);
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        ui::qt::bindListBox(&widget, list, nullptr);
        // Counts how often the widget itself moves its current line, which is the costly step; the
        // ListBox's own selection changes 2000 times.
        int currentChanges = 0;
        connect(widget.selectionModel(), &QItemSelectionModel::currentChanged,
                [&] { ++currentChanges; });
        for (int i = 0; i < 20; ++i) list.addItem("Zeile " + std::to_string(i));
        // Each pass takes the last line off and adds a new one, so the list stays at 20 lines and
        // index 19 is selected each time. No events are handled inside the loop.
        for (int record = 1; record <= 2000; ++record) {
            list.removeLast();
            list.addItem("Exportiere Datensatz " + std::to_string(record) + " von 2000...");
            list.setListIndex(list.listCount() - 1);
        }
        // Checked before the event loop runs again; a widget that followed each record would be
        // near 2000 here.
        QVERIFY2(currentChanges <= 2, qPrintable(QString::number(currentChanges)));
        // Runs the event loop until the postponed selection has arrived, or fails after Qt Test's
        // time limit.
        QTRY_COMPARE(widget.currentRow(), 19);
        QCOMPARE(widget.currentItem()->text(),
                 QStringLiteral("Exportiere Datensatz 2000 von 2000..."));
        QVERIFY(widget.viewport()->rect().intersects(widget.visualItemRect(widget.currentItem())));
    }

    // A progress line the list is too narrow for shows whole in its tool tip; one that fits
    // has none.
    void longProgressLinesShowWholeInATooltip() {
        ui::ListBox list;
        QListWidget widget;
        // Wide enough for "Beendet" but too narrow for the line with the path, which gives the
        // test one line of each kind.
        widget.resize(260, 120);
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        ui::qt::bindListBox(&widget, list, nullptr);
        list.addItem("Beendet");
        const std::string longLine =
            "Speichere Excel-Sheet in Datei "
            "'/home/buero/Velmora-Export/From_0105_NoGroupRel.xls'...";
        list.addItem(longLine);
        // Sends the tool tip event straight to the viewport, so no mouse has to rest there. The
        // event needs the same point twice, in the viewport's and in the screen's coordinates.
        auto tipAt = [&](int row) {
            const QPoint at = widget.visualItemRect(widget.item(row)).center();
            QHelpEvent help(QEvent::ToolTip, at, widget.viewport()->mapToGlobal(at));
            QApplication::sendEvent(widget.viewport(), &help);
            return QToolTip::isVisible() ? QToolTip::text() : QString();
        };
        // The short line is asked first, while no tip is up; after the long line its tip could
        // still be visible and be taken for this one's.
        QCOMPARE(tipAt(0), QString());
        QCOMPARE(tipAt(1), QString::fromStdString(longLine));
    }
};

// Supplies main with the QApplication the widgets need. The moc file is included after it because
// the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(ToolkitTest)
#include "toolkit_test.moc"
