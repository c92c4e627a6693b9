#pragma once
// The host's server object as the plug-in sees it: session infos 100..121 from the
// HostConfig, the host's objects, and action 100, through which a plug-in registers its menu
// entry ("caption" or "caption|pictureIndex").
//
// Infos: 100 company id, 101 company name (host.conf's, else the company database's), 102 settings
// scope, 103 user's company short name (empty), 104 language, 105 language name, 106 host version
// text, 107 user name, 111 data folder, 113 and 116 empty, 117 error-log switch ("-1"/"0"), 118
// workstation number, 121 trace switch; every other id in 100..121 gives "". Outside that range
// GetInfo is False. Objects: 100 image list, 101 desktop, 104 settings store, 105 error dialog, 109
// database, 111 application; 107, 108 and every other id give no object.

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "host/desktop.h"
#include "host/error_box.h"
#include "host/host_app.h"
#include "host/host_config.h"
#include "host/image_list.h"
#include "session/host_api.h"

namespace velmora::host {

struct MenuEntry {
    std::string caption;
    int32_t pictureIndex = 0;  // 0: the entry has no picture
};

class PluginServer : public hostapi::PluginServer {
public:
    PluginServer(HostConfig config, std::shared_ptr<hostapi::Database> database,
                 std::shared_ptr<hostapi::Registry> registry);

    bool GetInfo(int32_t& infoId, std::string& value, int32_t& pluginId) override;
    std::shared_ptr<hostapi::HostObject> GetObject(int32_t& objectId) override;
    bool PerformAction(int32_t& actionId, std::string& parameter, int32_t& pluginId) override;

    // CompDescription1 of company `companyId` in `database`; "" when the database has none or
    // cannot be asked.
    static std::string companyNameIn(hostapi::Database& database, int32_t companyId);

    // The menu entry that plug-in `pluginId` registered last, if any.
    std::optional<MenuEntry> menuEntry(int32_t pluginId) const;

    const HostConfig& config() const { return m_config; }
    const std::shared_ptr<Desktop>& desktop() const { return m_desktop; }
    const std::shared_ptr<ErrorBox>& errorBox() const { return m_errorBox; }
    const std::shared_ptr<ImageList>& imageList() const { return m_imageList; }
    const std::shared_ptr<hostapi::Database>& database() const { return m_database; }
    const std::shared_ptr<hostapi::Registry>& registry() const { return m_registry; }
    // Replaces an object handed out from now on (the Qt host puts its own desktop and error dialog
    // here).
    void setDesktop(std::shared_ptr<Desktop> desktop) { m_desktop = std::move(desktop); }
    void setErrorBox(std::shared_ptr<hostapi::ErrorBox> errorBox) {
        m_errorBoxObject = std::move(errorBox);
    }

private:
    HostConfig m_config;
    std::shared_ptr<hostapi::Database> m_database;
    std::shared_ptr<hostapi::Registry> m_registry;
    std::shared_ptr<Desktop> m_desktop;
    std::shared_ptr<ErrorBox> m_errorBox;
    std::shared_ptr<hostapi::ErrorBox> m_errorBoxObject;
    std::shared_ptr<ImageList> m_imageList;
    std::shared_ptr<HostApp> m_app;
    std::map<int32_t, MenuEntry> m_menuEntries;
};

}  // namespace velmora::host
