// The settings store holding 1,000,000 records besides the export's twelve keys: what the
// export dialog's load reads (the twelve keys, each with GetKeyValue, as ReadLastSettings and
// the export folder do) and what a successful export stores (eleven keys in one change), each
// through a fresh store object as a new run of the program has it. The target: the store adds
// well under a second to a run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "host/settings_store.h"

namespace {

using namespace velmora;
namespace fs = std::filesystem;
constexpr int kRecords = 1000000;
const char* const kKeys[] = {"LowerDate",      "UpperDate",      "LowerZIP",       "UpperZIP",
                             "SelectedGroups", "GrpIndipendent", "ExportOption",   "SelClient",
                             "NoHeadline",     "SpecProdClses",  "SelectedPClses", "ExportDir"};

const fs::path& storeFolder() {
    static const fs::path folder = [] {
        fs::path f =
            fs::temp_directory_path() / ("velmora-settings-bench-" + std::to_string(::getpid()));
        fs::create_directories(f);
        std::ofstream out(f / "settings.txt", std::ios::binary);
        out << "velmora-settings 1\n";
        for (int i = 0; i < kRecords; ++i)
            out << "K\tAndereSektion" << i % 100 << "\tSchluessel" << i << "\tT\tWert " << i
                << "\n";
        for (const char* key : kKeys) out << "K\tSalesStatistic\t" << key << "\tT\t1\n";
        return f;
    }();
    return folder;
}

void BM_ReadTheExportsKeys(benchmark::State& state) {
    const fs::path& folder = storeFolder();
    for (auto _ : state) {
        host::SettingsStore store(folder);
        for (const char* key : kKeys) {
            Value value{std::string()};
            store.GetKeyValue(hostapi::kHkeyCurrentUser, "SalesStatistic", key, value,
                              hostapi::kValueText);
            benchmark::DoNotOptimize(value);
        }
    }
}
BENCHMARK(BM_ReadTheExportsKeys)->Unit(benchmark::kMillisecond);

void BM_StoreTheExportsKeysInOneChange(benchmark::State& state) {
    const fs::path& folder = storeFolder();
    int run = 0;
    for (auto _ : state) {
        host::SettingsStore store(folder);
        hostapi::changeTogether(store, [&] {
            for (int k = 0; k < 11; ++k) {
                store.SetKeyValue(hostapi::kHkeyCurrentUser, "SalesStatistic", kKeys[k],
                                  Value(std::to_string(run)), hostapi::kValueText);
            }
        });
        ++run;
    }
}
BENCHMARK(BM_StoreTheExportsKeysInOneChange)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::error_code ec;
    fs::remove_all(storeFolder(), ec);
    return 0;
}
