#include "host/plugin_server.h"
#include "velmora_version.h"

#include <cstdlib>

#include "session/failure.h"
#include "session/value.h"

namespace velmora::host {

PluginServer::PluginServer(HostConfig config, std::shared_ptr<hostapi::Database> database,
                           std::shared_ptr<hostapi::Registry> registry)
    : m_config(std::move(config)),
      m_database(std::move(database)),
      m_registry(std::move(registry)),
      m_desktop(std::make_shared<Desktop>()),
      m_errorBox(std::make_shared<ErrorBox>()),
      m_errorBoxObject(m_errorBox),
      m_imageList(std::make_shared<ImageList>()),
      m_app(std::make_shared<HostApp>(VELMORA_VERSION_MAJOR, VELMORA_VERSION_MINOR,
                                      VELMORA_VERSION_REVISION)) {
    if (!m_config.companyNameGiven && m_database) {
        if (std::string name = companyNameIn(*m_database, m_config.companyId); !name.empty())
            m_config.companyName = name;
    }
}

std::string PluginServer::companyNameIn(hostapi::Database& database, int32_t companyId) {
    try {
        auto rs = database.OpenRecordset(
            "SELECT CompDescription1 FROM Company WHERE CompCompId = " + std::to_string(companyId));
        std::string name = rs->IsEOF() ? std::string() : rs->Field("CompDescription1").toText();
        rs->CloseMe();
        return name;
    } catch (const Failure&) {
        return {};  // a database without the company keeps the configured name
    }
}

bool PluginServer::GetInfo(int32_t& infoId, std::string& value, int32_t& pluginId) {
    if (infoId < 100 || infoId > 121) {
        value.clear();
        return false;
    }
    auto flag = [](bool on) { return std::string(on ? "-1" : "0"); };
    switch (infoId) {
        case 100:
            value = std::to_string(m_config.companyId);
            break;
        case 101:
            value = m_config.companyName;
            break;
        case 102:
            value = std::to_string(m_config.settingsScope);
            break;
        case 104:
            value = std::to_string(m_config.language);
            break;
        case 105:
            value = m_config.language == 49 ? "Deutsch" : std::to_string(m_config.language);
            break;
        case 106:
            value = std::to_string(m_app->Major()) + "." + std::to_string(m_app->Minor()) + "." +
                    std::to_string(m_app->Revision());
            break;
        case 107:
            value = m_config.user;
            break;
        case 111:
            value = dataDirectory().string();
            break;
        case 117:
            value = flag(m_config.errorLog);
            break;
        case 118:
            value = std::to_string(m_config.workstation);
            break;
        case 121:
            value = flag(m_config.trace);
            break;
        default:
            value.clear();
    }
    return true;
}

std::shared_ptr<hostapi::HostObject> PluginServer::GetObject(int32_t& objectId) {
    switch (objectId) {
        case 100:
            return m_imageList;
        case 101:
            return m_desktop;
        case 104:
            return m_registry;
        case 105:
            return m_errorBoxObject;
        case 109:
            return m_database;
        case 111:
            return m_app;
        default:
            return nullptr;
    }
}

bool PluginServer::PerformAction(int32_t& actionId, std::string& parameter, int32_t& pluginId) {
    if (actionId != 100) return false;
    MenuEntry entry;
    const size_t bar = parameter.rfind('|');
    if (bar == std::string::npos) {
        entry.caption = parameter;
    } else {
        entry.caption = parameter.substr(0, bar);
        entry.pictureIndex =
            static_cast<int32_t>(roundHalfEven(leadingNumber(parameter.substr(bar + 1))));
    }
    m_menuEntries[pluginId] = entry;
    return true;
}

std::optional<MenuEntry> PluginServer::menuEntry(int32_t pluginId) const {
    auto it = m_menuEntries.find(pluginId);
    if (it == m_menuEntries.end()) return std::nullopt;
    return it->second;
}

}  // namespace velmora::host
