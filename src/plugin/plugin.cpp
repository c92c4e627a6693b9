/*
 * Answers the host's messages by filling the session globals, registering a menu entry or running
 * the dialog opener. Message 1 reads the info texts first, then fetches the host objects, and
 * registers the entry last with the image list it got. Calls to the host's server go through three
 * forwarders that throw while no server is set, so setPluginServer and setPluginID belong before
 * message 1. The support services and the text catalogue exist from construction on, since
 * initialise sets the language on both.
 */
#include "plugin/plugin.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>

#include "plugin/grafik.h"
#include "plugin/version_info.h"
#include "session/error_handler.h"
#include "session/failure.h"
#include "session/session.h"
#include "session/value.h"

namespace velmora::plugin {

std::string infoVersionText(int32_t major, int32_t minor, int32_t revision) {
    // Three 32-bit numbers of up to 11 characters, two dots and the terminator need 36 bytes, so
    // nothing is cut off.
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%d.%02d.%03d", major, minor, revision);
    return buffer;
}

int32_t infoNumber(const std::string& text) {
    const double number = leadingNumber(text);
    const double rounded = std::nearbyint(number);
    // The range is tested after rounding: 2147483647.4 still fits, while 2147483647.5 rounds up to
    // 2147483648 and throws. The negated form also sends NaN to the throw, because every
    // comparison with NaN is false.
    if (!(rounded >= std::numeric_limits<int32_t>::min() &&
          rounded <= std::numeric_limits<int32_t>::max())) {
        throw Failure(FailureCategory::Host, failure_number::kOverflow, "Überlauf: '" + text + "'");
    }
    return static_cast<int32_t>(roundHalfEven(number));
}

// A flag is the leading numeric value itself tested against zero, not its rounded whole number:
// "0.4" is set, and so is a value beyond every whole-number range.
bool infoFlag(const std::string& text) {
    const double number = leadingNumber(text);
    // NaN compares unequal to zero, so without the second test it would count as set.
    return number != 0.0 && !std::isnan(number);
}

Plugin::Plugin(ExportDialogOpener openExportDialog)
    : m_openExportDialog(std::move(openExportDialog)) {
    // Checked before any session object is created: the destructor does not run for a constructor
    // that throws, so nothing would release them.
    if (!m_openExportDialog) throw std::invalid_argument("Plugin: no export dialog to open");
    trapped("Plugin", "Class_Initialize", [] {
        session::SupportServices = std::make_unique<support::Services>();
        session::TextCatalog = std::make_unique<support::Catalog>();
    });
}

Plugin::~Plugin() {
    trapped("Plugin", "Class_Terminate", [] {
        session::TextCatalog.reset();
        session::SupportServices.reset();
    });
}

std::string Plugin::Info_Copyright() { return kLegalCopyright; }
std::string Plugin::Info_Description() { return kFileDescription; }
std::string Plugin::Info_Name() { return kProductName; }
std::string Plugin::Info_Manufacture() { return kCompanyName; }
std::string Plugin::Info_Version() {
    return infoVersionText(session::componentMajor(), session::componentMinor(),
                           session::componentRevision());
}

bool Plugin::Message(int32_t messageId, std::string& parameter) {
    switch (messageId) {
        case 1:
            initialise();
            return true;
        case 2:
            skippingFailure([this] { m_openExportDialog(); });
            return true;
        default:
            return false;
    }
}

void Plugin::initialise() {
    using namespace velmora::session;
    // The globals are assigned one at a time, so when a later text throws, for instance on
    // overflow in 102, the earlier ones already hold their new values.
    CompanyID = infoNumber(infoText(100));
    CompanyName = infoText(101);
    SettingsScopeID = infoNumber(infoText(102));
    // The text is dropped here and for 105, 106, 111, 113 and 116, but the host still receives
    // each request in this order.
    infoText(103);
    LanguageID = infoNumber(infoText(104));
    support::Catalog& catalog = textCatalog();
    support::Services& services = supportServices();
    catalog.SetLanguage(LanguageID);
    // The copy keeps LanguageID unchanged even if the callee writes to its argument.
    int32_t languageCopy = LanguageID;
    services.SetLanguage(languageCopy);
    infoText(105);
    infoText(106);
    Info107 = infoText(107);
    infoText(111);
    infoText(113);
    infoText(116);
    ErrorLogEnabled = infoFlag(infoText(117));
    Info118 = infoNumber(infoText(118));
    TraceEnabled = infoFlag(infoText(121));

    // The cast gives a null pointer, not an exception, when the object is absent or of another
    // type. Users of these globals must therefore test them.
    HostDesktop = std::dynamic_pointer_cast<hostapi::Desktop>(RequestObject(101));
    HostDatabase = std::dynamic_pointer_cast<hostapi::Database>(RequestObject(109));
    HostRegistry = std::dynamic_pointer_cast<hostapi::Registry>(RequestObject(104));
    HostErrorBox = std::dynamic_pointer_cast<hostapi::ErrorBox>(RequestObject(105));
    // The pointers returned for 107 and 108 are released at once.
    RequestObject(107);
    RequestObject(108);
    HostApp = std::dynamic_pointer_cast<hostapi::App>(RequestObject(111));
    const std::shared_ptr<hostapi::HostObject> hostImageList = RequestObject(100);

    registerMenuEntry(hostImageList);
}

void Plugin::registerMenuEntry(const std::shared_ptr<hostapi::HostObject>& hostImageList) {
    if (!hostImageList) {
        // Without an image list the entry consists of the caption alone, with no "|" and number.
        skippingFailure([&] {
            std::string caption = Grafik::form().Bezeichnung.Caption;
            RequestAction(100, caption);
        });
    } else {
        auto* imageList = dynamic_cast<hostapi::ImageList*>(hostImageList.get());
        // The check runs inside the guarded steps, so that an object of the wrong type is handled
        // like any other failure of that step.
        auto requireList = [imageList] {
            if (!imageList) {
                throw Failure(FailureCategory::Host, failure_number::kObjectMissing,
                              "Das Objekt 100 ist keine Bildliste");
            }
        };
        // Shared by the three steps below. With 7 images in the list it becomes 8, the picture is
        // added under 8 and the entry text ends in "|8"; it stays 0 if the count cannot be read.
        int32_t n = 0;
        skippingFailure([&] {
            requireList();
            n = imageList->ListImagesCollection().Count() + 1;
        });
        skippingFailure([&] {
            requireList();
            imageList->ListImagesCollection().Add(n, Grafik::form().Image1.Picture);
        });
        skippingFailure([&] {
            std::string parameter = Grafik::form().Bezeichnung.Caption + "|" + std::to_string(n);
            RequestAction(100, parameter);
        });
    }
    // The form was loaded by the accesses above and is not needed once the entry is registered.
    skippingFailure([] { Grafik::Unload(); });
}

std::string Plugin::infoText(int32_t infoId) {
    std::string value;
    // The boolean result is ignored: if the host leaves the value untouched, the caller gets an
    // empty text, which infoNumber turns into 0 and infoFlag into false.
    RequestInfo(infoId, value);
    return value;
}

bool Plugin::RequestInfo(int32_t infoId, std::string& value) {
    // The server pointer is not owned and starts as null, so each forwarder tests it before use.
    if (!m_pluginServer) {
        throw objectMissing("PluginServer");
    }
    return m_pluginServer->GetInfo(infoId, value, m_pluginId);
}

std::shared_ptr<hostapi::HostObject> Plugin::RequestObject(int32_t objectId) {
    if (!m_pluginServer) {
        throw objectMissing("PluginServer");
    }
    return m_pluginServer->GetObject(objectId);
}

bool Plugin::RequestAction(int32_t actionId, std::string& parameter) {
    if (!m_pluginServer) {
        throw objectMissing("PluginServer");
    }
    return m_pluginServer->PerformAction(actionId, parameter, m_pluginId);
}

}  // namespace velmora::plugin
