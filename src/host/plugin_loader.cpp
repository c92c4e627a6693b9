#include "host/plugin_loader.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>

#include "host/library_check.h"
#include "session/error_handler.h"
#include "session/failure.h"
#include "session/plugin_abi.h"

namespace velmora::host {
namespace {

namespace fs = std::filesystem;

// Writes two lower-case digits per byte without separators, so 0x0a 0xff becomes "0aff". The
// buffer needs three characters: two digits and the terminating zero.
std::string hexBytes(const uint8_t* bytes, size_t count) {
    std::string out;
    char buffer[4];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(buffer, sizeof buffer, "%02x", bytes[i]);
        out += buffer;
    }
    return out;
}

// Leaves `plugin` null, so a result whose ok() is false carries no plug-in.
LoadResult failed(const fs::path& path, LoadFailure reason, std::string detail) {
    LoadResult result;
    result.path = path;
    result.failure = reason;
    result.message = loadFailureMessage(reason);
    result.detail = std::move(detail);
    return result;
}

// dlerror() returns null when no error is pending, and a std::string must not be built from null.
// Reading also clears the error, so a second call for the same failure gives "".
std::string dlerrorText() {
    const char* error = dlerror();
    return error ? error : "";
}

}  // namespace

std::string loadFailureMessage(LoadFailure reason) {
    switch (reason) {
        case LoadFailure::None:
            return {};
        case LoadFailure::FileNotFound:
            return "Die PlugIn-Datei wurde nicht gefunden.";
        case LoadFailure::NotALibrary:
            return "Die Datei ist keine Programmbibliothek für dieses System.";
        case LoadFailure::Damaged:
            return "Die PlugIn-Datei ist beschädigt oder unvollständig.";
        case LoadFailure::NotLoadable:
            return "Die PlugIn-Datei konnte nicht geladen werden.";
        case LoadFailure::NoInterfaceId:
            return "Die Datei ist kein Velmora-PlugIn: die Schnittstellenkennung fehlt.";
        case LoadFailure::BadInterfaceIdSize:
            return "Die Schnittstellenkennung des PlugIns hat eine falsche Länge.";
        case LoadFailure::WrongInterfaceId:
            return "Das PlugIn hat eine unbekannte Schnittstellenkennung.";
        case LoadFailure::NoEntryPoint:
            return "Dem PlugIn fehlt der Einstiegspunkt.";
        case LoadFailure::NotCreated:
            return "Das PlugIn-Objekt konnte nicht erzeugt werden.";
        case LoadFailure::WrongProduct:
            return "Das PlugIn ist nicht für Velmora bestimmt.";
        case LoadFailure::NotInitialised:
            return "Das PlugIn konnte nicht initialisiert werden.";
    }
    return {};
}

LoadedPlugin::LoadedPlugin(fs::path path, void* handle, hostapi::PluginComponent* object,
                           int32_t pluginId)
    : m_path(std::move(path)), m_handle(handle), m_object(object), m_pluginId(pluginId) {}

LoadedPlugin::~LoadedPlugin() {
    try {
        delete m_object;
    } catch (...) {}
    if (m_handle) dlclose(m_handle);
}

LoadResult PluginLoader::loadFile(const fs::path& file, int32_t pluginId) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) {
        return failed(file, LoadFailure::FileNotFound, file.string() + ": keine Datei");
    }
    if (const LibraryCheck check = checkSharedLibrary(file); !check.ok()) {
        return failed(file,
                      check.fault == LibraryFault::Damaged       ? LoadFailure::Damaged
                      : check.fault == LibraryFault::NotALibrary ? LoadFailure::NotALibrary
                                                                 : LoadFailure::NotLoadable,
                      check.detail);
    }
    dlerror();
    void* handle = dlopen(fs::absolute(file).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return failed(file, LoadFailure::NotLoadable, dlerrorText());
    // Closes the library on every refusal below.
    std::unique_ptr<void, int (*)(void*)> library(handle, dlclose);

    const auto* iid = static_cast<const VelmoraInterfaceId*>(dlsym(handle, VELMORA_SYMBOL_IID));
    if (!iid)
        return failed(file, LoadFailure::NoInterfaceId,
                      std::string(VELMORA_SYMBOL_IID) + ": " + dlerrorText());
    if (iid->length != 16) {
        return failed(file, LoadFailure::BadInterfaceIdSize,
                      std::string(VELMORA_SYMBOL_IID) + ": Länge " + std::to_string(iid->length) +
                          " statt 16");
    }
    if (!std::equal(iid->bytes, iid->bytes + 16, kPluginInterfaceId)) {
        return failed(file, LoadFailure::WrongInterfaceId,
                      std::string(VELMORA_SYMBOL_IID) + ": " + hexBytes(iid->bytes, 16) +
                          " statt " + hexBytes(kPluginInterfaceId, 16));
    }
    auto create = reinterpret_cast<VelmoraCreatePlugin>(dlsym(handle, VELMORA_ENTRY_CREATE));
    if (!create)
        return failed(file, LoadFailure::NoEntryPoint,
                      std::string(VELMORA_ENTRY_CREATE) + ": " + dlerrorText());

    hostapi::PluginComponent* object = nullptr;
    std::string createDetail = std::string(VELMORA_ENTRY_CREATE) + " gab kein Objekt";
    try {
        object = create();
    } catch (...) {
        createDetail = currentFailure(std::current_exception()).description();
    }
    if (!object) return failed(file, LoadFailure::NotCreated, createDetail);

    auto plugin = std::make_unique<LoadedPlugin>(file, library.release(), object, pluginId);
    plugin->versionInfo =
        static_cast<const VelmoraVersionInfo*>(dlsym(handle, VELMORA_SYMBOL_VERSION));
    plugin->typeLib =
        static_cast<const VelmoraTypeLibDescriptor*>(dlsym(handle, VELMORA_SYMBOL_TYPELIB));

    std::string product;
    try {
        product = object->Supported_Product();
    } catch (...) {
        return failed(file, LoadFailure::WrongProduct,
                      currentFailure(std::current_exception()).description());
    }
    if (product != "Velmora") {
        return failed(file, LoadFailure::WrongProduct, "Supported_Product = \"" + product + "\"");
    }

    object->setPluginServer(&m_server);
    object->setPluginID(pluginId);
    try {
        std::string parameter;
        if (!object->Message(1, parameter)) {
            return failed(file, LoadFailure::NotInitialised, "Message 1 gab False");
        }
    } catch (...) {
        const Failure failure = currentFailure(std::current_exception());
        return failed(
            file, LoadFailure::NotInitialised,
            "Message 1: Fehler " + std::to_string(failure.number()) + ": " + failure.description());
    }
    plugin->menuEntry = m_server.menuEntry(pluginId);

    LoadResult result;
    result.path = file;
    result.plugin = std::move(plugin);
    return result;
}

std::vector<LoadResult> PluginLoader::loadFolder(const fs::path& folder, int32_t firstPluginId) {
    std::vector<LoadResult> results;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        results.push_back(
            failed(folder, LoadFailure::FileNotFound, folder.string() + ": kein Ordner"));
        return results;
    }
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
        if (entry.path().extension() == ".so") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    int32_t id = firstPluginId;
    for (const fs::path& file : files) results.push_back(loadFile(file, id++));
    return results;
}

// A path that does not exist is no directory, so it goes to loadFile and comes back as
// FileNotFound.
std::vector<LoadResult> PluginLoader::load(const fs::path& fileOrFolder, int32_t firstPluginId) {
    std::error_code ec;
    if (fs::is_directory(fileOrFolder, ec)) return loadFolder(fileOrFolder, firstPluginId);
    std::vector<LoadResult> results;
    results.push_back(loadFile(fileOrFolder, firstPluginId));
    return results;
}

}  // namespace velmora::host
