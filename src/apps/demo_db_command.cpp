// `velmora demo-db [--db LOCATION] [--positions N] [--customers N] [--seed S] [--force]`: creates
// the demo company database, by default at the host's default place, or replaces a demo database
// it made there before. Another file, or a PostgreSQL database with other tables, is replaced
// only with --force.
#include <chrono>
#include <iostream>
#include <optional>

#include "apps/commands.h"
#include "host/db/database_location.h"
#include "host/demo/demo_company.h"
#include "session/error_handler.h"
#include "session/failure.h"

namespace {

using namespace velmora;

struct DemoDbOptions {
    std::string location;
    int64_t positions = host::demo::kDefaultPositions;
    std::optional<int64_t> customers;
    uint64_t seed = 1;
    bool force = false;
};

}  // namespace

namespace velmora::apps {

void addDemoDbCommand(CLI::App& app, CommandContext& context) {
    auto options = std::make_shared<DemoDbOptions>();
    CLI::App* command = app.add_subcommand("demo-db", "Erzeugt die Demo-Firmendatenbank");
    command->add_option("--db", options->location,
                        "sqlite:PFAD, Pfad oder postgresql://... (Vorgabe: die Demo-Datenbank)");
    // The range is checked by generate(), which refuses with a German message.
    command->add_option("--positions", options->positions,
                        "Zahl der Verkaufspositionen (1000 bis 3000000)");
    command->add_option(
        "--customers", options->customers,
        "Zahl der Kunden (1 bis 200000; Vorgabe: eine je 40 Positionen, 60 bis 100000)");
    command->add_option("--seed", options->seed, "Startwert der Zufallsdaten");
    command->add_flag(
        "--force", options->force,
        "auch eine Datei oder Datenbank ersetzen, die keine Demo-Datenbank von Velmora ist");
    command->callback([options, &context] {
        std::string location =
            options->location.empty() ? host::demo::defaultDemoLocation() : options->location;
        try {
            auto start = std::chrono::steady_clock::now();
            host::demo::DemoSummary s = host::demo::generate(
                location, options->positions, options->seed, options->customers,
                options->force ? host::demo::ExistingDemo::Force
                               : host::demo::ExistingDemo::ReplaceOwn);
            double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            std::cout << "Demo-Datenbank erzeugt: " << host::maskedLocation(location) << "\n"
                      << "  " << s.customers << " Kunden in " << s.postalCodes
                      << " Postleitzahlen, " << s.documents << " Belege, " << s.positions
                      << " Positionen in " << seconds << " s\n";
            context.exitCode = 0;
        } catch (...) {
            std::cerr << "Fehler: " << currentFailure(std::current_exception()).description()
                      << "\n";
            context.exitCode = 1;
        }
    });
}

}  // namespace velmora::apps
