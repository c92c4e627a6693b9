#pragma once
// The host's main window "Velmora": a menu "Datei" and a menu "PlugIns", and a toolbar; every
// loaded plug-in's menu entry appears in both with its caption and its picture from the host's
// image list. Choosing an entry sends the plug-in message 2 (it opens its dialog modally over
// this window). The work area names the company and the database.

#include <QMainWindow>
#include <vector>

class QAction;
class QLabel;

namespace velmora::hostapi {
struct Picture;
}

namespace velmora::host {
class HostSession;
}

namespace velmora::host::qt {

class HostMainWindow : public QMainWindow {
public:
    HostMainWindow(HostSession& session, const std::string& databaseText);

    // The actions of the plug-ins' entries, in load order.
    const std::vector<QAction*>& pluginActions() const { return m_actions; }

    // A picture of the host's image list as an icon.
    static QIcon iconOf(const hostapi::Picture& picture);

private:
    void addPluginEntries();

    HostSession& m_session;
    std::vector<QAction*> m_actions;
};

}  // namespace velmora::host::qt
