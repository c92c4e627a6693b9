#pragma once
// The `Plugin` object: the one public object of the plug-in library. The host reads its
// identity properties, sets PluginServer and PluginID and drives it through Message:
// message 1 fills the session globals (session/session.h) from the host and hands the host the
// menu entry, message 2 opens the export dialog through the front end it was created with. Every
// call to the host's server object goes through the three private forwarders RequestInfo,
// RequestObject and RequestAction.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "session/host_api.h"

namespace velmora::plugin {

// "Major.Minor.Revision" with Minor in two and Revision in three digits (1.0.2 gives "1.00.002").
std::string infoVersionText(int32_t major, int32_t minor, int32_t revision);

// A host info text as a number: its leading numeric value rounded to the nearest 32-bit integer,
// ties to even ("2.5" gives 2, "" and "abc" give 0). Throws Failure (overflow) beyond 32 bits.
int32_t infoNumber(const std::string& text);
// A host info text as a flag: True when its number is not zero.
bool infoFlag(const std::string& text);

// Shows the export dialog modally over the host's desktop and returns when it is closed.
using ExportDialogOpener = std::function<void()>;

class Plugin : public hostapi::PluginComponent {
public:
    // Class_Initialize: creates SupportServices, then TextCatalog. `openExportDialog` is what
    // message 2 calls; an empty one is refused (std::invalid_argument).
    explicit Plugin(ExportDialogOpener openExportDialog);
    ~Plugin() override;  // Class_Terminate: releases TextCatalog, then SupportServices

    double Supported_DatabaseVersion() override { return 1.0; }
    double Supported_ProductVersion() override { return 1.0; }
    std::string Supported_Product() override { return "Velmora"; }
    int32_t Function_Type() override { return 1; }
    std::string Info_Copyright() override;
    std::string Info_Description() override;
    std::string Info_Name() override;
    std::string Info_Version() override;
    std::string Info_Manufacture() override;

    void setPluginServer(hostapi::PluginServer* server) override { m_pluginServer = server; }
    void setPluginID(int32_t id) override { m_pluginId = id; }

    // 1 initialises the session, 2 opens the export dialog (both True); any other id is False.
    // Message 1 lets a failing host call before the menu entry reach the caller.
    bool Message(int32_t messageId, std::string& parameter) override;

private:
    void initialise();
    void registerMenuEntry(const std::shared_ptr<hostapi::HostObject>& hostImageList);

    bool RequestInfo(int32_t infoId, std::string& value);
    std::shared_ptr<hostapi::HostObject> RequestObject(int32_t objectId);
    bool RequestAction(int32_t actionId, std::string& parameter);

    // Asks for one info, starting from an empty value text, and returns the text.
    std::string infoText(int32_t infoId);

    ExportDialogOpener m_openExportDialog;
    hostapi::PluginServer* m_pluginServer = nullptr;
    int32_t m_pluginId = 0;
};

}  // namespace velmora::plugin
