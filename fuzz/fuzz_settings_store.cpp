// Fuzz target: the settings store's reader, and what a write does to a store it has read.
//
// The input gives a section, a key and a value, then the bytes of the store's file. Reading the
// store either succeeds or fails with velmora::Failure; a file it cannot read is never lost: it
// is kept, byte for byte, under a name of its own. A store that could be read takes the new
// value and gives it back exactly (texts and whole numbers), and the write leaves the other
// settings as they were.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "fuzz_scratch.h"
#include "host/settings_store.h"
#include "session/failure.h"

namespace {

namespace fs = std::filesystem;
using velmora::Failure;
using velmora::Value;
using velmora::host::SettingsStore;
using velmora::hostapi::kHkeyCurrentUser;
using velmora::hostapi::kValueNumber;
using velmora::hostapi::kValueText;

using velmora::fuzz::fail;
using velmora::fuzz::readAll;

// One folder for the whole run, made on first use.
const fs::path& storeDir() {
    static const velmora::fuzz::ScratchFolder dir("velmora-fuzz-settings");
    return dir.path();
}

// What a probe of the store reads; nullopt when the read fails.
struct Probe {
    std::string section, key;
    int16_t type;
};
std::optional<std::string> read(SettingsStore& store, const Probe& p) {
    try {
        Value v = p.type == kValueText ? Value(std::string("<missing>")) : Value(int64_t{-999999});
        store.GetKeyValue(kHkeyCurrentUser, p.section, p.key, v, p.type);
        return v.toText();
    } catch (const Failure&) {
        return std::nullopt;
    }
}

bool sameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) {
            return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    velmora::fuzz::FuzzInput in(data, size);
    const bool asNumber = in.flag();
    std::string section = in.flag() ? "SalesStatistic" : in.bytes(12);
    const std::string key = in.bytes(12);
    const std::string text = in.bytes(40);
    const int32_t number = static_cast<int32_t>(in.below(65536)) - 32768;
    const std::string file(in.rest());

    std::error_code ec;
    fs::remove_all(storeDir(), ec);
    fs::create_directories(storeDir());
    { std::ofstream(storeDir() / "settings.txt", std::ios::binary) << file; }
    SettingsStore store(storeDir());

    const std::vector<Probe> probes = {{"SalesStatistic", "LowerZIP", kValueText},
                                       {"SalesStatistic", "ExportOption", kValueNumber},
                                       {"salesstatistic", "exportdir", kValueText}};
    std::vector<std::optional<std::string>> before;
    for (const Probe& p : probes) before.push_back(read(store, p));

    if (!before[0]) {
        // Unreadable: the file must be kept under another name, unchanged.
        if (fs::exists(store.filePath())) fail("a damaged store was left in place");
        bool kept = false;
        for (const auto& entry : fs::directory_iterator(storeDir())) {
            if (entry.path().filename().string().rfind("settings.txt.beschaedigt-", 0) == 0)
                kept = kept || readAll(entry.path()) == file;
        }
        if (!kept) fail("a damaged store was not kept byte for byte");
        return 0;
    }
    for (size_t i = 1; i < probes.size(); ++i)
        if (!before[i]) fail("a store that could be read failed on another key");

    try {
        if (asNumber)
            store.SetKeyValue(kHkeyCurrentUser, section, key, Value(number), kValueNumber);
        else
            store.SetKeyValue(kHkeyCurrentUser, section, key, Value(text), kValueText);
    } catch (const Failure&) {
        fail("writing to a store that could be read failed");
    }
    const std::optional<std::string> back =
        read(store, {section, key, asNumber ? kValueNumber : kValueText});
    if (!back) fail("the store cannot be read after its own write");
    if (*back != (asNumber ? std::to_string(number) : text))
        fail("the value written did not come back exactly");
    for (size_t i = 0; i < probes.size(); ++i) {
        if (sameIgnoringCase(probes[i].section, section) && sameIgnoringCase(probes[i].key, key))
            continue;
        if (read(store, probes[i]) != before[i]) fail("a write changed another setting");
    }
    return 0;
}
