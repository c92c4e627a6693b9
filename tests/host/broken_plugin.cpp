// A plug-in library broken in the one way its BROKEN_* definition names.
#include <stdexcept>

#include "session/failure.h"
#include "session/plugin_abi.h"

#define API extern "C" __attribute__((visibility("default")))

namespace {

class BrokenPlugin : public velmora::hostapi::PluginComponent {
public:
    double Supported_DatabaseVersion() override { return 1.0; }
    double Supported_ProductVersion() override { return 1.0; }
    std::string Supported_Product() override {
#if defined(BROKEN_WRONG_PRODUCT)
        return "Andere Software";
#else
        return "Velmora";
#endif
    }
    int32_t Function_Type() override { return 1; }
    std::string Info_Copyright() override { return {}; }
    std::string Info_Description() override { return {}; }
    std::string Info_Name() override { return "Kaputt"; }
    std::string Info_Version() override { return "0.00.000"; }
    std::string Info_Manufacture() override { return {}; }
    void setPluginServer(velmora::hostapi::PluginServer*) override {}
    void setPluginID(int32_t) override {}
    bool Message(int32_t messageId, std::string&) override {
#if defined(BROKEN_INIT_THROWS)
        if (messageId == 1)
            throw velmora::Failure(velmora::FailureCategory::Database, 3000, "Datenbank weg");
#endif
#if defined(BROKEN_INIT_FALSE)
        return false;
#endif
        return messageId == 1;
    }
};

}  // namespace

#if !defined(BROKEN_NO_IID)
API const VelmoraInterfaceId _IID_PLUGIN;
const VelmoraInterfaceId _IID_PLUGIN = {
#if defined(BROKEN_BAD_IID_LENGTH)
    12,
#else
    16,
#endif
#if defined(BROKEN_WRONG_IID)
    {0x5b, 0x3e, 0x91, 0x2c, 0x7d, 0x44, 0x4f, 0x1a, 0x9c, 0x61, 0x0e, 0xa2, 0x37, 0xd8, 0xb5,
     0x11}};
#else
    {0x5b, 0x3e, 0x91, 0x2c, 0x7d, 0x44, 0x4f, 0x1a, 0x9c, 0x61, 0x0e, 0xa2, 0x37, 0xd8, 0xb5,
     0x10}};
#endif
#endif

#if !defined(BROKEN_NO_ENTRY)
API velmora::hostapi::PluginComponent* velmora_plugin_create() {
#if defined(BROKEN_CREATES_NOTHING)
    return nullptr;
#else
    return new BrokenPlugin();
#endif
}
#endif
