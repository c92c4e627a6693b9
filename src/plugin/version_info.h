#pragma once
// The texts of the plug-in library's version information. The Plugin object's identity
// properties and the exported version record are both made from them.

namespace velmora::plugin {

inline constexpr const char* kProductName = "QBX Sales Statistic PlugIn";
inline constexpr const char* kFileDescription =
    "PlugIn zum Export von Umsatzlisten nach PLZ-Bereichen und/oder Kundengruppen in Excel-Sheets";
inline constexpr const char* kCompanyName = "Velmora-Erweiterungen Projektteam";
inline constexpr const char* kLegalCopyright =
    "Copyright (C) 2026 Velmora-Erweiterungen Projektteam";
inline constexpr const char* kTypeLibName = "QBXSalesStatistic_PlugIn";
inline constexpr const char* kCreatableClass = "Plugin";

}  // namespace velmora::plugin
