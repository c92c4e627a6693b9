// The host's window with the built plug-in loaded: its menu entry, the export dialog opened
// modally through message 2, the error dialog, the pop-up menu and the input lock.
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QKeySequence>
#include <QLocale>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <filesystem>
#include <fstream>

#include "host/demo/demo_company.h"
#include "host/qt/host_main_window.h"
#include "host/qt/host_window_session.h"
#include "host/qt/qt_desktop.h"
#include "host/qt/qt_error_box.h"
#include "host/qt/qt_popup_menu.h"
#include "host/qt/qt_translations.h"
#include "test_support/temp_dir.h"
#include "ui/qt/qt_test_helpers.h"

using namespace velmora;
namespace fs = std::filesystem;

// Qt Test runs the private slots in order, and a slot ending in _data fills the rows that the slot
// of the same name fetches with QFETCH. The tests work on the real window, desktop, error box and
// pop-up menu with simulated clicks and keys. What blocks while it is open is answered from a
// callback registered beforehand. m_home is a member so that the temporary user folders last as
// long as the test object.
class HostWindowTest : public QObject {
    Q_OBJECT

    testing::TempDir m_home{"velmora-host-window"};

private slots:
    // Qt keeps state of its own (the file dialog's last folder) in the user's folders: here
    // they are temporary ones.
    void initTestCase() { testing::useTemporaryUserFolders(m_home); }

    // Follows one export from the toolbar click to the closed dialog. The order of the teardown
    // matters too: first the desktop lets go of the window, then the window goes, then the
    // session, and the temporary folder last.
    void entryOpensTheExportDialogModally() {
        testing::TempDir folder;
        const std::string database = "sqlite:" + (folder.path() / "demo.sqlite").string();
        host::demo::generate(database, host::demo::kMinPositions, 3);
        ::setenv("VELMORA_LOG_FILE", (folder.path() / "plugin.log").c_str(), 1);
        host::HostSessionOptions options;
        options.configFile = folder.path() / "host.conf";  // none: the defaults
        options.settingsFolder = folder.path() / "settings";
        options.plugins = VELMORA_TEST_PLUGIN;
        host::qt::HostWindowSession windowSession =
            host::qt::buildHostWindowSession(options, database);
        // A failed QCOMPARE leaves the function, so loaded[0] below is reached with exactly one
        // element present.
        QCOMPARE(windowSession.session->loaded.size(), std::size_t{1});
        QVERIFY2(windowSession.session->loaded[0].ok(),
                 windowSession.session->loaded[0].detail.c_str());
        {
            // The window is built on *session, so it gets a block of its own that ends before the
            // session is reset.
            host::qt::HostMainWindow window(*windowSession.session, windowSession.databaseText);
            windowSession.desktop->setMainWindow(&window);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            QCOMPARE(window.windowTitle(), QStringLiteral("Velmora – Velmora Bürobedarf GmbH"));
            QCOMPARE(window.pluginActions().size(), std::size_t{1});
            QAction* entry = window.pluginActions().front();
            QCOMPARE(entry->text(), QStringLiteral("Umsatzlisten nach PLZ / Kundengruppen"));
            QVERIFY(!entry->icon().isNull());
            // value(0) gives an invalid size for an empty list, so an icon without sizes fails the
            // comparison instead of reading past the end.
            QCOMPARE(entry->icon().availableSizes().value(0), QSize(32, 32));
            auto* toolbar = window.findChild<QToolBar*>(QStringLiteral("PlugInToolbar"));
            // widgetForAction returns null for an action that is not in the toolbar, so this
            // proves that the entry was placed there. The widget is also what the test clicks
            // further down.
            QVERIFY(toolbar->widgetForAction(entry));

            bool shown = false;
            // Registered before the click, because the dialog is handled while that click is still
            // being processed. The flag proves afterwards that the callback ran at all; without
            // it, a dialog that failed to open would skip these checks unnoticed.
            testing::whenModalShown(QStringLiteral("SalesStatistic"), [&](QWidget* dialog) {
                shown = true;
                QCOMPARE(dialog->windowTitle(), QStringLiteral("Export Umsatzdaten"));
                QCOMPARE(dialog->parentWidget(), &window);
                QVERIFY(dialog->isModal());
                // Centred over the host's window (the frame is added once the dialog shows).
                QVERIFY((dialog->frameGeometry().center() - window.frameGeometry().center())
                            .manhattanLength() <= 8);
                // This click has to end the dialog: the test expects no active modal widget once
                // the toolbar click has returned.
                QTest::mouseClick(
                    dialog->findChild<QPushButton*>(QStringLiteral("cmdFunctions(1)")),
                    Qt::LeftButton);
            });
            QTest::mouseClick(toolbar->widgetForAction(entry), Qt::LeftButton);
            QVERIFY(shown);
            QVERIFY(!QApplication::activeModalWidget());
            QCOMPARE(windowSession.errorBox->shownCount(), 0);
            // The desktop outlives the window and hands out its pointer through hWnd(), so the
            // pointer is cleared while the window still exists.
            windowSession.desktop->setMainWindow(nullptr);
        }
        // Ends the session while the log variable is still set and the folder with its files still
        // exists.
        windowSession.session.reset();
        ::unsetenv("VELMORA_LOG_FILE");
    }

    void companyNameFromTheDatabaseUnlessConfigured_data() {
        QTest::addColumn<QString>("hostConf");
        QTest::addColumn<QString>("name");
        // An empty text still creates host.conf, so this row covers an empty file, whereas the
        // test above runs with no file.
        QTest::newRow("none") << ""
                              << "Velmora Bürobedarf GmbH";
        QTest::newRow("second company") << "company_id=2\n"
                                        << "Nordlicht Handels AG";
        QTest::newRow("configured") << "company_name=Müller & Söhne KG\n"
                                    << "Müller & Söhne KG";
        // An id without a company in the database must not fail: the name falls back to the
        // default of a fresh HostConfig.
        QTest::newRow("not in the database")
            << "company_id=99\n"
            << QString::fromStdString(host::HostConfig{}.companyName);
    }
    void companyNameFromTheDatabaseUnlessConfigured() {
        QFETCH(QString, hostConf);
        QFETCH(QString, name);
        testing::TempDir folder;
        const std::string database = "sqlite:" + (folder.path() / "demo.sqlite").string();
        host::demo::generate(database, host::demo::kMinPositions, 3);
        // The unnamed stream is closed at the end of this statement, so the file is complete
        // before the session reads it.
        std::ofstream(folder.path() / "host.conf") << hostConf.toStdString();
        // No plug-in is set here: the server is asked for the name directly, and the window title
        // must agree with it.
        host::HostSessionOptions options;
        options.configFile = folder.path() / "host.conf";
        options.settingsFolder = folder.path() / "settings";
        host::qt::HostWindowSession windowSession =
            host::qt::buildHostWindowSession(options, database);
        // Info 101 is what the plug-in shows in the address dialog's title.
        std::string value;
        int32_t infoId = 101, pluginId = 1;
        QVERIFY(windowSession.session->server->GetInfo(infoId, value, pluginId));
        QCOMPARE(QString::fromStdString(value), name);
        // Declared after windowSession and so destroyed before it, which gives the needed order
        // without a block.
        host::qt::HostMainWindow window(*windowSession.session, windowSession.databaseText);
        QCOMPARE(window.windowTitle(), QStringLiteral("Velmora – ") + name);
    }

    void qtTextsFollowTheHostsLanguage() {
        // Builds a new dialog on each call, so its texts come from the translations installed at
        // that moment. The dialog is never shown.
        auto shownTexts = [] {
            QFileDialog dialog;
            // A native dialog would have no Qt buttons and labels for findChildren to collect.
            dialog.setOption(QFileDialog::DontUseNativeDialog);
            dialog.setFileMode(QFileDialog::Directory);
            QStringList texts;
            for (const QPushButton* button : dialog.findChildren<QPushButton*>())
                texts << button->text();
            for (const QLabel* label : dialog.findChildren<QLabel*>()) texts << label->text();
            return texts;
        };
        QVERIFY(host::qt::installQtTranslations(49));
        // Qt translates the names of modifier keys as well, so "Strg" shows that its own texts are
        // German.
        QCOMPARE(QKeySequence(Qt::CTRL | Qt::Key_Q).toString(QKeySequence::NativeText),
                 QStringLiteral("Strg+Q"));
        const QStringList german = shownTexts();
        QVERIFY2(german.contains(QStringLiteral("Abbrechen")) &&
                     german.contains(QStringLiteral("Suchen in:")),
                 qPrintable(german.join(QStringLiteral(" | "))));
        QVERIFY(!german.contains(QStringLiteral("Cancel")));
        QVERIFY(!german.contains(QStringLiteral("Look in:")));
        // Another host language takes the system's; without a translation for it Qt's texts are
        // English.
        if (!host::qt::installQtTranslations(44) && QLocale::system().language() == QLocale::C) {
            // Reached when no translation was installed and the system locale is C. On other
            // systems the expected texts would depend on the machine.
            QCOMPARE(QKeySequence(Qt::CTRL | Qt::Key_Q).toString(QKeySequence::NativeText),
                     QStringLiteral("Ctrl+Q"));
            QVERIFY(shownTexts().contains(QStringLiteral("Cancel")));
        }
        // Translations apply to the whole application, so this last call settles what the tests
        // after it see.
        host::qt::installQtTranslations(0);
    }

    void inputLockDisablesTheWindowButNotItsDialogs() {
        QMainWindow window;
        window.menuBar()->addMenu(QStringLiteral("&Datei"));
        auto* toolbar = window.addToolBar(QStringLiteral("PlugIns"));
        window.setCentralWidget(new QLabel(QStringLiteral("Mandant")));
        // Qt passes the disabled state of a widget on to its children, and this dialog is a child
        // of the window. The lock therefore has to act on the menu bar, toolbar and central widget
        // and leave the dialog usable.
        QDialog dialog(&window);
        host::qt::QtDesktop desktop;
        desktop.setMainWindow(&window);
        QCOMPARE(desktop.hWnd().native, static_cast<void*>(static_cast<QWidget*>(&window)));
        desktop.DisableUserInput();
        QVERIFY(desktop.userInputDisabled());
        QVERIFY(!window.menuBar()->isEnabled());
        QVERIFY(!toolbar->isEnabled());
        QVERIFY(!window.centralWidget()->isEnabled());
        QVERIFY(dialog.isEnabled());
        desktop.EnableUserInput();
        QVERIFY(window.menuBar()->isEnabled());
        QVERIFY(toolbar->isEnabled());
        QVERIFY(window.centralWidget()->isEnabled());
        QCOMPARE(desktop.disableCount(), 1);
        QCOMPARE(desktop.enableCount(), 1);
    }

    void errorDialogShowsTheFields() {
        host::qt::QtErrorBox box;
        box.ErrorNr = 3000;
        box.ErrorText = "Syntaxfehler in der Abfrage";
        box.AppName = "QBXSalesStatistic_PlugIn Verison (1.0.7)";
        box.MODULNAME = "AddrAuswahl";
        box.ProcedurName = "MakeRS";
        QString shownText;
        QString title;
        int icon = 0;
        // Set before ShowErrorBox, so that the box is answered without a user. Text, title and
        // icon are copied out here, while the message box exists.
        box.setResponder([&](QMessageBox& dialog) {
            shownText = dialog.text();
            title = dialog.windowTitle();
            icon = dialog.icon();
            dialog.buttons().first()->click();
        });
        box.ShowErrorBox();
        QCOMPARE(icon, int(QMessageBox::Critical));
        QVERIFY(!title.isEmpty());
        for (const char* field :
             {"3000", "Syntaxfehler in der Abfrage", "QBXSalesStatistic_PlugIn Verison (1.0.7)",
              "AddrAuswahl", "MakeRS"}) {
            QVERIFY2(shownText.contains(QString::fromUtf8(field)), field);
        }
        QCOMPARE(box.shownCount(), 1);
        // The fields can still be read after the box has closed.
        QCOMPARE(box.lastShown()->ProcedurName, std::string("MakeRS"));
    }

    // A newly opened menu has no entry selected, so one Down reaches the first entry and two reach
    // the second. The result is the key given to Add, "1" or "7", not the position; dismissing the
    // menu gives "0".
    void popupMenu_data() {
        QTest::addColumn<int>("downPresses");  // -1: dismissed with Escape
        QTest::addColumn<QString>("result");
        QTest::newRow("first entry") << 1 << "1";
        QTest::newRow("second entry") << 2 << "7";
        QTest::newRow("dismissed") << -1 << "0";
    }

    void popupMenu() {
        QFETCH(int, downPresses);
        QFETCH(QString, result);
        host::qt::QtPopupMenu menu;
        menu.Clear();
        menu.Add("Einschränkung auf Adresse aufheben", "1");
        menu.Add("Noch etwas", "7");
        QStringList captions;
        // Runs with the menu open, so the captions are collected here and compared after Show has
        // returned.
        menu.setChooser([&](QMenu& open) {
            for (QAction* action : open.actions()) captions << action->text();
            if (downPresses < 0) {
                QTest::keyClick(&open, Qt::Key_Escape);
                return;
            }
            for (int i = 0; i < downPresses; ++i) QTest::keyClick(&open, Qt::Key_Down);
            QTest::keyClick(&open, Qt::Key_Return);
        });
        QCOMPARE(QString::fromStdString(menu.Show()), result);
        QCOMPARE(captions, (QStringList{QStringLiteral("Einschränkung auf Adresse aufheben"),
                                        QStringLiteral("Noch etwas")}));
    }
};

// Supplies main with the application object. The moc file is included below because the Q_OBJECT
// class is declared in this source file and not in a header.
QTEST_MAIN(HostWindowTest)
#include "host_window_test.moc"
