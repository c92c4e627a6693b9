#pragma once
// The host API: the interfaces that the host application implements and the plug-in calls.
// The plug-in knows the host only through this header. Member names are the host's own;
// where a name clashes with the platform (EOF is a C macro) the nearest clean spelling is used
// (IsEOF). Arguments that the host writes into are references. Every failing host call throws
// velmora::Failure; the caller's error trap handles it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "session/export_macro.h"
#include "session/value.h"

namespace velmora::hostapi {

// Root of the per-user settings, as the host's settings store is addressed (HKEY_CURRENT_USER).
inline constexpr int32_t kHkeyCurrentUser = static_cast<int32_t>(0x80000001u);
// Value type codes of the settings store.
inline constexpr int16_t kValueText = 1;
inline constexpr int16_t kValueNumber = 4;
// Record-set type that IsViewAvailable passes (a forward-only snapshot in the host's database).
inline constexpr int kRecordsetSnapshot = 4;

// Every object that PluginServer::GetObject hands out.
class VELMORA_EXPORT HostObject {
public:
    virtual ~HostObject();
};

// A native window as the toolkit knows it (a QWidget* under Qt, null without a window system).
struct WindowRef {
    void* native = nullptr;
};

// The host's result object of one statement. Rows are read forward; FindFirst positions on the
// first row (from the start) that meets a criterion in the host's SQL dialect.
class VELMORA_EXPORT Recordset {
public:
    virtual ~Recordset();
    virtual bool IsEOF() = 0;
    virtual void MoveFirst() = 0;
    virtual void MoveLast() = 0;
    virtual void MoveNext() = 0;
    // Number of rows once the record set stood on its last row (all rows: the result is read
    // whole).
    virtual int32_t RecordCount() = 0;
    // True when a row was found (it is then the current row). When none is found the record set
    // stands at its end (IsEOF() is true).
    virtual bool FindFirst(const std::string& criteria) = 0;
    // Field value of the current row by name, letter case ignored; throws when there is no such
    // field or no current row.
    virtual Value Field(std::string_view name) = 0;
    Value operator()(std::string_view name) { return Field(name); }
    // Closes the record set; further access fails. Idempotent.
    virtual void CloseMe() = 0;
};

class VELMORA_EXPORT Database : public HostObject {
public:
    // Opens a statement in the host's SQL dialect (see the host's dialect notes). type 0 is the
    // default dynaset, 4 a snapshot; both give the same rows here.
    virtual std::unique_ptr<Recordset> OpenRecordset(const std::string& sql, int type = 0) = 0;
};

// The desktop's localisation and formatting object.
class VELMORA_EXPORT Translate {
public:
    virtual ~Translate();
    virtual std::string Format_Date() = 0;  // date pattern, "dd.mm.yyyy"
    // The currency texts are read for every currency cell of a list: the object's own texts, valid
    // until its settings change.
    virtual const std::string& Character_Decimal() = 0;    // ","
    virtual const std::string& Character_Thousand() = 0;   // "."
    virtual const std::string& Character_Currency2() = 0;  // "€"
    virtual int32_t DigitDecimal2() = 0;                   // 2
    virtual double Currency2_Round(
        double amount) = 0;  // to DigitDecimal2 places, half away from zero
};

class VELMORA_EXPORT PopupMenu {
public:
    virtual ~PopupMenu();
    virtual void Clear() = 0;
    virtual void Add(const std::string& caption, const std::string& key) = 0;
    // Shows the menu at the mouse position; returns the key of the chosen entry, "0" when
    // dismissed.
    virtual std::string Show() = 0;
};

class VELMORA_EXPORT DesktopHelper {
public:
    virtual ~DesktopHelper();
    // Centres a dialog's window on the host's desktop (nothing without a window system).
    virtual void CenterForm(WindowRef form) = 0;
};

class VELMORA_EXPORT Desktop : public HostObject {
public:
    virtual void DisableUserInput() = 0;
    virtual void EnableUserInput() = 0;
    virtual Translate& QBX_Translate1() = 0;
    virtual DesktopHelper& QBX_Desktop1() = 0;
    virtual PopupMenu& inPOPUPMenu1() = 0;
    // The host's main window: the owner of the plug-in's modal dialogs.
    virtual WindowRef hWnd() = 0;
};

// Per-user settings store. GetKeyValue leaves `value` unchanged when the key is missing and
// otherwise writes the stored value (a text for type 1, a whole number for type 4).
class VELMORA_EXPORT Registry : public HostObject {
public:
    virtual void GetKeyValue(int32_t root, const std::string& section, const std::string& key,
                             Value& value, int16_t type) = 0;
    virtual void SetKeyValue(int32_t root, const std::string& section, const std::string& key,
                             const Value& value, int16_t type) = 0;
    // A host setting kept per settings scope; `defaultValue` when none is stored.
    virtual Value GetSettingVB(const std::string& scope, const std::string& section,
                               const std::string& key, const Value& defaultValue) = 0;
    // The SetKeyValue calls between BeginChanges and EndChanges reach the store as one change
    // (pairs may nest; the outermost pair counts). A store that writes each value at once needs
    // neither.
    virtual void BeginChanges() {}
    virtual void EndChanges() {}
};

// Runs `changes` between BeginChanges and EndChanges of `registry`. When `changes` fails, what
// it changed before is still ended (stored) and its failure goes on.
VELMORA_EXPORT void changeTogether(Registry& registry, const std::function<void()>& changes);

// The host's error dialog: the plug-in fills the properties and calls ShowErrorBox.
class VELMORA_EXPORT ErrorBox : public HostObject {
public:
    int32_t ErrorNr = 0;
    std::string ErrorText;
    std::string AppName;
    std::string MODULNAME;
    std::string ProcedurName;
    std::string Source;
    virtual void ShowErrorBox() = 0;
};

class VELMORA_EXPORT App : public HostObject {
public:
    virtual int32_t Major() = 0;
    virtual int32_t Minor() = 0;
    virtual int32_t Revision() = 0;
};

// A picture of the host's image list: indexed colours, row by row from the top.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> palette;  // 0xRRGGBB
    std::vector<uint8_t> pixels;    // width * height palette indexes
};

class VELMORA_EXPORT ListImages {
public:
    virtual ~ListImages();
    virtual int32_t Count() = 0;
    // Adds a picture at `index` (1-based; Count() + 1 appends).
    virtual void Add(int32_t& index, const Picture& picture) = 0;
};

class VELMORA_EXPORT ImageList : public HostObject {
public:
    virtual ListImages& ListImagesCollection() = 0;  // the host's ListImages member
};

// The host's server object: the only way the plug-in reaches the host.
class VELMORA_EXPORT PluginServer {
public:
    virtual ~PluginServer();
    virtual bool GetInfo(int32_t& infoId, std::string& value, int32_t& pluginId) = 0;
    // Object ids: 100 image list, 101 desktop, 104 settings store, 105 error dialog,
    // 109 database, 111 application; others may return null.
    virtual std::shared_ptr<HostObject> GetObject(int32_t& objectId) = 0;
    // Action 100 registers the plug-in's menu entry: "caption" or "caption|pictureIndex".
    virtual bool PerformAction(int32_t& actionId, std::string& parameter, int32_t& pluginId) = 0;
};

// The component interface of the plug-in object as the host sees it.
class VELMORA_EXPORT PluginComponent {
public:
    virtual ~PluginComponent();
    virtual double Supported_DatabaseVersion() = 0;
    virtual double Supported_ProductVersion() = 0;
    virtual std::string Supported_Product() = 0;
    virtual int32_t Function_Type() = 0;
    virtual std::string Info_Copyright() = 0;
    virtual std::string Info_Description() = 0;
    virtual std::string Info_Name() = 0;
    virtual std::string Info_Version() = 0;
    virtual std::string Info_Manufacture() = 0;
    virtual void setPluginServer(PluginServer* server) = 0;  // the host keeps it alive
    virtual void setPluginID(int32_t id) = 0;
    virtual bool Message(int32_t messageId, std::string& parameter) = 0;
};

}  // namespace velmora::hostapi
