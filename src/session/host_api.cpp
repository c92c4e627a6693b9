// Out-of-line destructors: the key functions that give the host API interfaces one type
// identity for the host executable and the plug-in library.
#include "session/host_api.h"
#include "session/support_services.h"

namespace velmora::hostapi {
HostObject::~HostObject() = default;
Recordset::~Recordset() = default;
Translate::~Translate() = default;
PopupMenu::~PopupMenu() = default;
DesktopHelper::~DesktopHelper() = default;
ListImages::~ListImages() = default;
PluginServer::~PluginServer() = default;
PluginComponent::~PluginComponent() = default;

void changeTogether(Registry& registry, const std::function<void()>& changes) {
    registry.BeginChanges();
    try {
        changes();
    } catch (...) {
        try {
            registry.EndChanges();
        } catch (...) {
            // the first failure is the one reported
        }
        throw;
    }
    registry.EndChanges();
}
}  // namespace velmora::hostapi

namespace velmora::support {
GridLookTarget::~GridLookTarget() = default;
}  // namespace velmora::support
