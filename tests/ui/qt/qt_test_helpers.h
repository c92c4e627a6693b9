#pragma once
// Helpers of the Qt view tests (the plug-in's and the host's window): temporary user folders,
// acting on a modal window once it is up, answering message boxes as the person at the screen
// would, and finding widgets by their control's name.

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "test_support/temp_dir.h"

namespace velmora::testing {

// Points the user's folders (XDG_CONFIG_HOME, _DATA_, _STATE_, _CACHE_) into `home`, so that
// the state Qt keeps there (the file dialog's last folder) never reaches the real ones.
inline void useTemporaryUserFolders(const TempDir& home) {
    for (const char* name :
         {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"}) {
        qputenv(name, (home.path() / name).c_str());
    }
}

// Runs `action` once, as soon as a modal window named `objectName` is the active modal one.
// A window the action leaves open (a failed check returns early) is closed afterwards, so
// that a failing test ends instead of waiting for a person.
inline void whenModalShown(const QString& objectName, std::function<void(QWidget*)> action) {
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, objectName, action] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal->objectName() != objectName || !modal->isVisible()) return;
        timer->stop();
        timer->deleteLater();
        QPointer<QWidget> window = modal;
        action(modal);
        if (window && window->isVisible()) window->close();
    });
    timer->start();
}

// Answers every message box that comes up while it lives: by the button with `buttonText`
// when the box has one, else by its default button; records what each box showed.
class BoxAnswerer {
public:
    struct Shown {
        QString title;
        QString text;
        QMessageBox::Icon icon;
        QStringList buttons;
        QString defaultButton;
        QString answered;
    };

    explicit BoxAnswerer(QString buttonText = QString()) : m_buttonText(std::move(buttonText)) {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { answer(); });
        m_timer.start();
    }

    std::vector<Shown> shown;

private:
    void answer() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || box == m_last) return;
        m_last = box;
        Shown record{box->windowTitle(), box->text(), box->icon(), {}, {}, {}};
        QAbstractButton* chosen = box->defaultButton();
        for (QAbstractButton* button : box->buttons()) {
            record.buttons << button->text();
            if (!m_buttonText.isEmpty() && button->text() == m_buttonText) chosen = button;
        }
        if (box->defaultButton()) record.defaultButton = box->defaultButton()->text();
        if (!chosen && !box->buttons().isEmpty()) chosen = box->buttons().first();
        record.answered = chosen ? chosen->text() : QString();
        shown.push_back(record);
        if (chosen) chosen->click();
    }

    QString m_buttonText;
    QTimer m_timer;
    QPointer<QMessageBox> m_last;
};

}  // namespace velmora::testing
