// The dialogs' windows as the Qt toolkit shows them: the factory's choice by type, the address
// search dialog's window, and the plug-in's directory chooser.
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QStyle>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "dialogs/qt/dialog_views.h"
#include "dialogs/addr/addr_auswahl.h"
#include "host/db/sqlite_connection.h"
#include "qt_demo_session.h"
#include "ui/qt/qt_test_helpers.h"
#include "session/failure.h"
#include "ui/qt/form_view.h"
#include "ui/qt/grid_widget.h"
#include "dialogs/qt/qt_front_end.h"
#include "ui/qt/qt_toolkit.h"

using namespace velmora;

// Drives real modal windows of the Qt toolkit with synthetic keys and clicks and checks what the
// forms, the session and the database rows show afterwards. A typical test builds a fresh demo
// session, then the toolkit and the form, registers a callback for the moment the window is up,
// and only then makes the modal call. That order matters, because the modal call blocks until the
// callback has ended the dialog. Results travel out through locals captured by reference or
// through the dialogs' global selection values, and are compared once the call has returned.
class ToolkitViewTest : public QObject {
    Q_OBJECT

    testing::TempDir m_home{"velmora-toolkit-view"};

private slots:
    // Qt keeps state of its own (the file dialog's last folder) in the user's folders: here
    // they are temporary ones.
    void initTestCase() { testing::useTemporaryUserFolders(m_home); }

    // Qt Test runs the function of the same name without _data once for each row added here.
    void directoryChooserIsTheFileDialog_data() {
        QTest::addColumn<bool>("startExists");
        QTest::newRow("at the export folder") << true;
        QTest::newRow("at home when the folder is missing") << false;
    }
    void directoryChooserIsTheFileDialog() {
        QFETCH(bool, startExists);
        testing::QtDemoSession demo;
        // Comes after the session is built, since its constructor puts a new object into
        // SupportServices, the one asked for a folder below.
        dialogs::qt::installDirectoryChooser();
        const std::filesystem::path start =
            startExists ? demo.exportDir : demo.dir / "gibt-es-nicht";
        QString prompt;
        QString openedAt;
        bool directoriesOnly = false;
        // ChooseDirectory blocks, so the dialog can only be worked from its own event loop. The
        // timer looks every 20 ms and simply waits for the next tick while no file dialog is the
        // active modal widget.
        auto* timer = new QTimer;
        timer->setInterval(20);
        QObject::connect(timer, &QTimer::timeout, [&, timer] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            // Stopped before the dialog is accepted so that no later tick acts on it again.
            // Deletion is deferred because this code runs inside the timer's own signal.
            timer->stop();
            timer->deleteLater();
            prompt = dialog->windowTitle();
            openedAt = dialog->directory().canonicalPath();
            directoriesOnly = dialog->fileMode() == QFileDialog::Directory;
            // Both rows end in the export folder. In the row with the missing start folder the
            // result therefore differs from the start path, which shows that it comes from the
            // dialog.
            dialog->setDirectory(QString::fromStdString(demo.exportDir.string()));
            // QFileDialog declares accept() protected, while it is public in QDialog. The call is
            // virtual, so the file dialog's own accept still runs.
            static_cast<QDialog*>(dialog)->accept();
        });
        timer->start();
        int32_t options = 0;
        const std::string chosen = session::SupportServices->ChooseDirectory(
            hostapi::WindowRef{}, "Exportverzeichnis wählen", options, start.string());
        QCOMPARE(prompt, QStringLiteral("Exportverzeichnis wählen"));
        QVERIFY(directoriesOnly);
        // A missing start folder falls back to home: with "gibt-es-nicht" the dialog must open at
        // QDir::home(). Canonical paths are compared so that symbolic links in the temporary path
        // make no difference.
        QCOMPARE(openedAt,
                 startExists ? QDir(QString::fromStdString(demo.exportDir.string())).canonicalPath()
                             : QDir::home().canonicalPath());
        QCOMPARE(QDir(QString::fromStdString(chosen)).canonicalPath(),
                 QDir(QString::fromStdString(demo.exportDir.string())).canonicalPath());
    }

    // The factory chooses by the form's type: a form it builds no window for is refused, even
    // one that carries the export dialog's name.
    void aFormWithoutAViewIsRefused() {
        ui::qt::QtToolkit toolkit{dialogs::qt::createDialogView};
        ui::Form form{toolkit, "SalesStatistic"};
        // The refusal is checked at both levels: the toolkit itself returns null, and showModal
        // turns that into a Failure with a message naming the form.
        QVERIFY(!toolkit.createView(form, nullptr));
        try {
            form.showModal(hostapi::WindowRef{});
            QFAIL("a form without a view was shown");
        } catch (const Failure& failure) {
            QCOMPARE(QString::fromStdString(failure.description()),
                     QStringLiteral("Für das Formular 'SalesStatistic' gibt es keine Ansicht."));
        }
        // A refused show must not leave the form loaded.
        QVERIFY(!form.isLoaded());
    }

    // The ids are what the selection globals must hold afterwards. -7 is the value set before the
    // dialog opens, so "close box" expects them untouched, whereas Abbruch and Escape set both to
    // 0. OK and Enter deliver the clicked row, address 900001 with contact 1.
    void addressDialogEndings_data() {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<int>("addrId");
        QTest::addColumn<int>("contactId");
        QTest::newRow("close box") << "close" << -7 << -7;
        QTest::newRow("Abbruch") << "NEU" << 0 << 0;
        QTest::newRow("OK") << "EDIT" << 900001 << 1;
        QTest::newRow("Escape is Abbruch") << "Escape" << 0 << 0;
        QTest::newRow("Enter on the row is OK") << "Enter" << 900001 << 1;
    }

    void addressDialogEndings() {
        QFETCH(QString, ending);
        QFETCH(int, addrId);
        QFETCH(int, contactId);
        testing::QtDemoSession demo;
        ui::qt::QtToolkit toolkit{dialogs::qt::createDialogView};
        dialogs::AddrAuswahl form(toolkit);
        dialogs::AddrSelMode = 2;
        dialogs::AddrSelContactFilter = 2;
        // Seeded with a value that no other ending produces, so "left alone" can be told from
        // "reset to 0".
        dialogs::AddrSelAddrId = dialogs::AddrSelContactId = -7;
        testing::whenModalShown(QStringLiteral("AddrAuswahl"), [&](QWidget* dialog) {
            auto* search = dialog->findChild<QLineEdit*>(QStringLiteral("Suchtext"));
            // The apostrophe is deliberate: it would end an SQL string literal if it reached the
            // query unescaped. Exactly one row must match.
            QTest::keyClicks(search, QStringLiteral("O'N"));
            QTest::keyClick(search, Qt::Key_Return);
            QTableView* table =
                dialog->findChild<ui::qt::GridWidget*>(QStringLiteral("SSDBGrid1"))->table();
            QCOMPARE(table->model()->rowCount(), 1);
            // visualRect gives viewport coordinates, so the click goes to the viewport and not to
            // the table. It picks the row that OK and Enter then return.
            QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                              table->visualRect(table->model()->index(0, 2)).center());
            if (ending == QLatin1String("close")) {
                dialog->close();
                return;
            }
            if (ending == QLatin1String("Escape") || ending == QLatin1String("Enter")) {
                QTest::keyClick(
                    table, ending == QLatin1String("Escape") ? Qt::Key_Escape : Qt::Key_Return);
                // The key alone has to end the dialog; nothing here closes it as a fallback.
                QVERIFY(!dialog->isVisible());
                return;
            }
            auto* toolbar = dialog->findChild<QToolBar*>(QStringLiteral("Toolbar1"));
            // For the toolbar endings the test data holds the action's object name: "NEU" is the
            // Abbruch button and "EDIT" is OK.
            QAction* action = toolbar->findChild<QAction*>(ending);
            QVERIFY(action);
            QTest::mouseClick(toolbar->widgetForAction(action), Qt::LeftButton);
        });
        form.showModal(hostapi::WindowRef{});
        QVERIFY(!form.isLoaded());
        QCOMPARE(dialogs::AddrSelAddrId, addrId);
        QCOMPARE(dialogs::AddrSelContactId, contactId);
        QCOMPARE(demo.errorBox->shownCount(), 0);
    }

    // The dialog opens with the focus in the search text: what is typed and Enter search.
    void addressDialogOpensReadyToType() {
        testing::QtDemoSession demo;
        ui::qt::QtToolkit toolkit{dialogs::qt::createDialogView};
        dialogs::AddrAuswahl form(toolkit);
        // Starts at -1 so that a callback that never ran is not mistaken for a search without
        // hits.
        int rows = -1;
        testing::whenModalShown(QStringLiteral("AddrAuswahl"), [&](QWidget* dialog) {
            // Keyboard focus is only settled once the window is active, so the test waits before
            // asking for the focus widget. The keys then go to whatever has the focus, not to a
            // field looked up by name.
            QVERIFY(QTest::qWaitForWindowActive(dialog));
            QCOMPARE(QApplication::focusWidget(),
                     dialog->findChild<QLineEdit*>(QStringLiteral("Suchtext")));
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("O'N"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            rows = dialog->findChild<ui::qt::GridWidget*>(QStringLiteral("SSDBGrid1"))
                       ->table()
                       ->model()
                       ->rowCount();
            dialog->close();
        });
        form.showModal(hostapi::WindowRef{});
        QCOMPARE(rows, 1);
        QCOMPARE(demo.errorBox->shownCount(), 0);
    }

    void searchFieldChosenInTheDropDown() {
        testing::QtDemoSession demo;
        ui::qt::QtToolkit toolkit{dialogs::qt::createDialogView};
        dialogs::AddrAuswahl form(toolkit);
        QStringList towns;
        testing::whenModalShown(QStringLiteral("AddrAuswahl"), [&](QWidget* dialog) {
            auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("SuchCombo"));
            QCOMPARE(combo->count(), 10);
            QCOMPARE(combo->currentText(), QStringLiteral("AnspName"));
            QCOMPARE(combo->model()->index(6, 1).data().toString(), QStringLiteral("Straße"));
            combo->setFocus();
            // Three steps down from "AnspName" must land on "AdreOrt", and the form's own
            // SuchCombo has to follow the widget.
            for (int i = 0; i < 3; ++i) QTest::keyClick(combo, Qt::Key_Down);
            QCOMPARE(form.SuchCombo.text(), std::string("AdreOrt"));
            auto* search = dialog->findChild<QLineEdit*>(QStringLiteral("Suchtext"));
            QTest::keyClicks(search, QStringLiteral("Dr"));
            QTest::keyClick(search, Qt::Key_Return);
            QTableView* table =
                dialog->findChild<ui::qt::GridWidget*>(QStringLiteral("SSDBGrid1"))->table();
            for (int r = 0; r < table->model()->rowCount(); ++r)
                towns << table->model()->index(r, 5).data().toString();
            dialog->close();
        });
        form.showModal(hostapi::WindowRef{});
        // Without this an empty result would pass, as the loop below would check nothing.
        QVERIFY(!towns.isEmpty());
        for (const QString& town : towns)
            QVERIFY2(town.startsWith(QStringLiteral("Dr")), qPrintable(town));
        QCOMPARE(demo.errorBox->shownCount(), 0);
    }

    void addressListShowsWholeTextsUnderGermanHeaders() {
        testing::QtDemoSession demo;
        {
            // One customer with a long town and street.
            host::SqliteConnection db((demo.dir / "demo.sqlite").string(),
                                      host::SqliteConnection::Mode::ReadWrite);
            // The inner block closes this connection before the dialog is created and reads the
            // rows.
            db.exec(
                "UPDATE Addresses SET AdreOrt = 'Freiburg im Breisgau-Herdern-Nord', "
                "AdreStrasse = 'Hauptstraße 123 a, Hinterhaus links' WHERE AdreAddrId = 900002");
        }
        ui::qt::QtToolkit toolkit{dialogs::qt::createDialogView};
        dialogs::AddrAuswahl form(toolkit);
        bool checked = false;
        testing::whenModalShown(QStringLiteral("AddrAuswahl"), [&](QWidget* dialog) {
            auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("SuchCombo"));
            QCOMPARE(combo->model()->headerData(0, Qt::Horizontal).toString(),
                     QStringLiteral("Feld"));
            QCOMPARE(combo->model()->headerData(1, Qt::Horizontal).toString(),
                     QStringLiteral("Bezeichnung"));
            QTableView* table =
                dialog->findChild<ui::qt::GridWidget*>(QStringLiteral("SSDBGrid1"))->table();
            // The rows come in pages as the list scrolls; every page widens the columns it needs.
            for (int before = -1; before != table->model()->rowCount();) {
                // Remembers the count before scrolling; the loop ends when a pass adds no rows. If
                // 40 rows become 80 it goes round again, and if 80 stay 80 it stops. The start
                // value of -1 forces a first pass.
                before = table->model()->rowCount();
                table->scrollToBottom();
                QCoreApplication::processEvents();
            }
            QVERIFY2(table->model()->rowCount() > 20,
                     qPrintable(QString::number(table->model()->rowCount())));
            bool longOne = false;
            // Item views keep the focus margin plus one pixel free on each side of a text. With a
            // margin of 2 that is 2 * (2 + 1) = 6, so a text 100 pixels wide needs a column of at
            // least 106.
            const int margins =
                2 * (table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1);
            for (int r = 0; r < table->model()->rowCount(); ++r) {
                for (int c : {1, 2, 5, 6}) {  // search term, name, town, street
                    const QString text = table->model()->index(r, c).data().toString();
                    longOne =
                        longOne || text == QStringLiteral("Freiburg im Breisgau-Herdern-Nord");
                    QVERIFY2(table->fontMetrics().horizontalAdvance(text) + margins <=
                                 table->columnWidth(c),
                             qPrintable(text));
                }
            }
            // Proves that the lengthened address was among the rows measured.
            QVERIFY(longOne);
            // Wide columns may not push the window beyond the screen.
            QVERIFY(dialog->width() <= dialog->screen()->availableGeometry().width());
            checked = true;
            dialog->close();
        });
        form.showModal(hostapi::WindowRef{});
        // Set as the callback's last step, so this fails if the checks inside did not run to their
        // end.
        QVERIFY(checked);
    }

    void addressDialogMadeTooSmall() {
        testing::QtDemoSession demo;
        ui::qt::QtToolkit toolkit{dialogs::qt::createDialogView};
        dialogs::AddrAuswahl form(toolkit);
        int searchWidthBefore = 0;
        QRect searchBefore;
        testing::whenModalShown(QStringLiteral("AddrAuswahl"), [&](QWidget* dialog) {
            auto* search = dialog->findChild<QLineEdit*>(QStringLiteral("Suchtext"));
            searchWidthBefore = form.SuchtextPlace.width;
            searchBefore = search->geometry();
            QVERIFY(searchWidthBefore > 0);
            dialog->resize(120, 60);  // narrower than the search-field list, lower than the frame
            // A resize may take effect only after further events, so the comparison is retried
            // while the event loop runs.
            QTRY_COMPARE(dialog->width(), 120);
            // At this size the frame takes its width from the toolbar and not from the window: a
            // toolbar of 200 gives a frame of 280. The search field keeps its earlier size and
            // position.
            QCOMPARE(form.Frame1Place.width, form.Toolbar1Place.width + 80);
            QCOMPARE(form.SuchtextPlace.width, searchWidthBefore);
            QCOMPARE(search->geometry(), searchBefore);
            dialog->resize(1300, 500);
            QTRY_COMPARE(dialog->width(), 1300);
            // After the squeeze the layout must still grow again, with the grid's lower edge
            // staying within the new height of 500.
            QVERIFY(search->geometry().width() > searchBefore.width());
            QVERIFY(dialog->findChild<ui::qt::GridWidget*>(QStringLiteral("SSDBGrid1"))
                        ->geometry()
                        .bottom() <= 500);
            dialog->close();
        });
        form.showModal(hostapi::WindowRef{});
        QVERIFY(searchWidthBefore > 0);
        QCOMPARE(demo.errorBox->shownCount(), 0);
    }
};

// Supplies main() with the application object and runs the private slots. The moc include after it
// is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(ToolkitViewTest)
#include "toolkit_view_test.moc"
