/*
 * Builds a made-up trading company's database, as an SQLite file or in a PostgreSQL database, from
 * a seed and the wanted numbers of positions and customers. generate() checks the sizes, decides
 * whether what already exists may be kept or replaced, creates the tables, lets fill() write the
 * rows, and adds indexes, views and marker last. fill() draws the data once for both engines and
 * hands it to a Sink, which turns rows into prepared inserts or COPY text. A Sink has one table
 * open at a time, so fill() holds back rows that belong to later tables.
 */
#include "host/demo/demo_company.h"

#include <charconv>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "host/db/database_location.h"
#include "host/db/pg_connection.h"
#include "host/db/sqlite_connection.h"
#include "host/demo/demo_target.h"
#include "session/dates.h"
#include "session/failure.h"
#include "session/temporary_file.h"
#include "session/user_directories.h"
#include "session/value.h"

namespace velmora::host::demo {
namespace {

namespace fs = std::filesystem;
using Row = std::vector<Value>;

// splitmix64: the same numbers for a seed on every platform and library. The seed is mixed into
// the start, so that neighbouring seeds start far apart in the sequence instead of one step (two
// streams one step apart fall into step once their draws per customer differ by one).
class Random {
public:
    explicit Random(uint64_t seed) : m_state(mix(seed + 0x2545F4914F6CDD1Dull)) {}
    // The state advances by an odd constant and only the output is mixed, so the state passes
    // through all 2^64 values before it repeats.
    uint64_t next() { return mix(m_state += 0x9E3779B97F4A7C15ull); }
    int64_t between(int64_t lo, int64_t hi) {
        // Both ends are included: between(1, 20) takes next() % 20, which is 0 to 19, and adds 1.
        // It needs lo <= hi and a span that fits int64_t, since hi - lo + 1 is the divisor.
        return lo + static_cast<int64_t>(next() % static_cast<uint64_t>(hi - lo + 1));
    }
    // The draw lies in 1 to 100, so 0 percent is never true and 100 percent is always true; either
    // way one number is used up.
    bool chance(int percent) { return between(1, 100) <= percent; }
    template <class T, size_t N>
    const T& pick(const T (&items)[N]) {
        // The array's length is the divisor, so adding an entry to one of the lists below changes
        // which entry the same draw picks, and with it the data of existing seeds.
        return items[next() % N];
    }

private:
    static uint64_t mix(uint64_t z) {
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    uint64_t m_state;
};

// The postal regions (the first two digits of a code), the towns of each, its code count and
// its weight (about its population in 100,000s).
struct Region {
    // Printed with two digits, so region 1 yields codes that begin with 01.
    int prefix;
    // Must not exceed 1000, because postalCodes() gives each code its own slice of the region's
    // thousand numbers. Each code also uses two draws, so a change here alters the codes of the
    // regions after it.
    int codes;
    int weight;
    // Entries not given are null, and postalCodes() counts the towns up to the first null.
    const char* towns[4];
};
const Region kRegions[] = {
    {1, 90, 9, {"Dresden", "Radebeul", "Pirna", "Meißen"}},
    {2, 70, 5, {"Bautzen", "Görlitz", "Zittau", "Hoyerswerda"}},
    {3, 60, 4, {"Cottbus", "Spremberg", "Forst (Lausitz)", "Guben"}},
    {4, 100, 9, {"Leipzig", "Torgau", "Grimma", "Delitzsch"}},
    {6, 110, 8, {"Halle (Saale)", "Dessau-Roßlau", "Merseburg", "Weißenfels"}},
    {7, 100, 6, {"Gera", "Jena", "Saalfeld", "Rudolstadt"}},
    {8, 80, 6, {"Zwickau", "Plauen", "Aue", "Reichenbach"}},
    {9, 90, 7, {"Chemnitz", "Freiberg", "Annaberg-Buchholz", "Mittweida"}},
    {10, 60, 12, {"Berlin"}},
    {12, 70, 12, {"Berlin"}},
    {13, 60, 10, {"Berlin"}},
    {14, 80, 7, {"Potsdam", "Berlin", "Brandenburg an der Havel", "Werder (Havel)"}},
    {15, 80, 5, {"Frankfurt (Oder)", "Fürstenwalde", "Königs Wusterhausen", "Eisenhüttenstadt"}},
    {16, 70, 5, {"Oranienburg", "Eberswalde", "Neuruppin", "Schwedt/Oder"}},
    {17, 90, 4, {"Neubrandenburg", "Greifswald", "Stralsund", "Neustrelitz"}},
    {18, 80, 5, {"Rostock", "Stralsund", "Güstrow", "Bad Doberan"}},
    {19, 80, 4, {"Schwerin", "Ludwigslust", "Parchim", "Hagenow"}},
    {20, 40, 6, {"Hamburg"}},
    {21, 100, 9, {"Hamburg", "Lüneburg", "Buxtehude", "Stade"}},
    {22, 80, 12, {"Hamburg", "Norderstedt", "Ahrensburg", "Pinneberg"}},
    {23, 80, 6, {"Lübeck", "Bad Oldesloe", "Eutin", "Ratzeburg"}},
    {24, 110, 7, {"Kiel", "Flensburg", "Rendsburg", "Neumünster"}},
    {25, 100, 5, {"Itzehoe", "Husum", "Elmshorn", "Heide"}},
    {26, 120, 9, {"Oldenburg", "Wilhelmshaven", "Emden", "Leer"}},
    {27, 100, 6, {"Bremerhaven", "Cuxhaven", "Delmenhorst", "Verden (Aller)"}},
    {28, 70, 8, {"Bremen", "Achim", "Syke", "Lilienthal"}},
    {29, 100, 5, {"Celle", "Uelzen", "Soltau", "Lüchow"}},
    {30, 80, 10, {"Hannover", "Langenhagen", "Garbsen", "Laatzen"}},
    {31, 110, 8, {"Hildesheim", "Hameln", "Peine", "Nienburg/Weser"}},
    {32, 90, 9, {"Herford", "Detmold", "Minden", "Bad Oeynhausen"}},
    {33, 100, 11, {"Bielefeld", "Paderborn", "Gütersloh", "Lippstadt"}},
    {34, 100, 7, {"Kassel", "Baunatal", "Bad Hersfeld", "Korbach"}},
    {35, 110, 8, {"Gießen", "Marburg", "Wetzlar", "Limburg an der Lahn"}},
    {36, 80, 5, {"Fulda", "Alsfeld", "Lauterbach", "Schlüchtern"}},
    {37, 110, 6, {"Göttingen", "Northeim", "Eschwege", "Osterode am Harz"}},
    {38, 110, 10, {"Braunschweig", "Wolfsburg", "Salzgitter", "Wolfenbüttel"}},
    {39, 120, 8, {"Magdeburg", "Stendal", "Halberstadt", "Wernigerode"}},
    {40, 60, 10, {"Düsseldorf", "Ratingen", "Hilden", "Mettmann"}},
    {41, 70, 10, {"Mönchengladbach", "Neuss", "Viersen", "Grevenbroich"}},
    {42, 70, 10, {"Wuppertal", "Solingen", "Remscheid", "Velbert"}},
    {44, 70, 13, {"Dortmund", "Bochum", "Herne", "Castrop-Rauxel"}},
    {45, 80, 13, {"Essen", "Gelsenkirchen", "Mülheim an der Ruhr", "Recklinghausen"}},
    {46, 80, 9, {"Oberhausen", "Bottrop", "Wesel", "Bocholt"}},
    {47, 80, 11, {"Duisburg", "Krefeld", "Moers", "Kleve"}},
    {48, 100, 9, {"Münster", "Rheine", "Coesfeld", "Steinfurt"}},
    {49, 100, 9, {"Osnabrück", "Lingen (Ems)", "Vechta", "Meppen"}},
    {50, 80, 12, {"Köln", "Hürth", "Pulheim", "Frechen"}},
    {51, 80, 10, {"Köln", "Leverkusen", "Bergisch Gladbach", "Gummersbach"}},
    {52, 90, 9, {"Aachen", "Düren", "Stolberg (Rhld.)", "Eschweiler"}},
    {53, 100, 9, {"Bonn", "Siegburg", "Euskirchen", "Troisdorf"}},
    {54, 100, 4, {"Trier", "Bitburg", "Wittlich", "Prüm"}},
    {55, 110, 6, {"Mainz", "Bad Kreuznach", "Bingen am Rhein", "Idar-Oberstein"}},
    {56, 130, 7, {"Koblenz", "Neuwied", "Andernach", "Lahnstein"}},
    {57, 90, 6, {"Siegen", "Olpe", "Betzdorf", "Bad Berleburg"}},
    {58, 80, 9, {"Hagen", "Iserlohn", "Lüdenscheid", "Witten"}},
    {59, 90, 9, {"Hamm", "Soest", "Unna", "Arnsberg"}},
    {60, 50, 8, {"Frankfurt am Main"}},
    {61,
     90,
     8,
     {"Bad Homburg vor der Höhe", "Friedberg (Hessen)", "Oberursel (Taunus)", "Bad Nauheim"}},
    {63, 100, 9, {"Offenbach am Main", "Hanau", "Aschaffenburg", "Gelnhausen"}},
    {64, 100, 8, {"Darmstadt", "Bensheim", "Rüsselsheim am Main", "Dieburg"}},
    {65, 90, 8, {"Wiesbaden", "Limburg an der Lahn", "Hofheim am Taunus", "Bad Schwalbach"}},
    {66, 110, 10, {"Saarbrücken", "Neunkirchen", "Saarlouis", "Homburg"}},
    {67, 110, 7, {"Ludwigshafen am Rhein", "Kaiserslautern", "Speyer", "Worms"}},
    {68, 70, 8, {"Mannheim", "Viernheim", "Schwetzingen", "Weinheim"}},
    {69, 80, 7, {"Heidelberg", "Wiesloch", "Sinsheim", "Eberbach"}},
    {70, 60, 10, {"Stuttgart", "Fellbach", "Filderstadt", "Leinfelden-Echterdingen"}},
    {71, 110, 13, {"Ludwigsburg", "Böblingen", "Sindelfingen", "Waiblingen"}},
    {72, 120, 10, {"Tübingen", "Reutlingen", "Nagold", "Balingen"}},
    {73, 110, 10, {"Esslingen am Neckar", "Göppingen", "Schwäbisch Gmünd", "Aalen"}},
    {74, 110, 9, {"Heilbronn", "Schwäbisch Hall", "Neckarsulm", "Mosbach"}},
    {75, 80, 6, {"Pforzheim", "Calw", "Mühlacker", "Bretten"}},
    {76, 100, 10, {"Karlsruhe", "Rastatt", "Baden-Baden", "Landau in der Pfalz"}},
    {77, 80, 6, {"Offenburg", "Lahr/Schwarzwald", "Kehl", "Achern"}},
    {78, 110, 8, {"Konstanz", "Villingen-Schwenningen", "Singen (Hohentwiel)", "Tuttlingen"}},
    {79, 110, 9, {"Freiburg im Breisgau", "Lörrach", "Emmendingen", "Waldshut-Tiengen"}},
    {80, 50, 9, {"München"}},
    {81, 60, 10, {"München"}},
    {82, 100, 9, {"Fürstenfeldbruck", "Starnberg", "Dachau", "Garmisch-Partenkirchen"}},
    {83, 110, 8, {"Rosenheim", "Traunstein", "Bad Reichenhall", "Wasserburg am Inn"}},
    {84, 100, 7, {"Landshut", "Altötting", "Dingolfing", "Mühldorf am Inn"}},
    {85, 100, 10, {"Ingolstadt", "Freising", "Erding", "Pfaffenhofen an der Ilm"}},
    {86, 110, 9, {"Augsburg", "Neuburg an der Donau", "Donauwörth", "Landsberg am Lech"}},
    {87, 100, 6, {"Kempten (Allgäu)", "Kaufbeuren", "Memmingen", "Füssen"}},
    {88, 100, 6, {"Ravensburg", "Friedrichshafen", "Biberach an der Riß", "Lindau (Bodensee)"}},
    {89, 90, 7, {"Ulm", "Neu-Ulm", "Heidenheim an der Brenz", "Ehingen (Donau)"}},
    {90, 60, 9, {"Nürnberg", "Fürth", "Zirndorf", "Stein"}},
    {91, 120, 8, {"Erlangen", "Schwabach", "Ansbach", "Herzogenaurach"}},
    {92, 100, 5, {"Amberg", "Weiden in der Oberpfalz", "Neumarkt in der Oberpfalz", "Schwandorf"}},
    {93, 100, 6, {"Regensburg", "Straubing", "Kelheim", "Cham"}},
    {94, 110, 5, {"Passau", "Deggendorf", "Vilshofen an der Donau", "Freyung"}},
    {95, 100, 5, {"Bayreuth", "Hof", "Kulmbach", "Marktredwitz"}},
    {96, 100, 6, {"Bamberg", "Coburg", "Lichtenfels", "Kronach"}},
    {97, 140, 8, {"Würzburg", "Schweinfurt", "Kitzingen", "Bad Kissingen"}},
    {98, 100, 4, {"Suhl", "Meiningen", "Ilmenau", "Sonneberg"}},
    {99, 130, 8, {"Erfurt", "Weimar", "Gotha", "Eisenach"}}};
// The central codes of the 40 largest towns: the first customers' places.
struct Centre {
    // Kept as text for the leading zero, as in 04109.
    const char* plz;
    const char* town;
};
// The order matters: customer number n, counted from 0, is placed at entry n, so the customer with
// id 1000 gets 10115 and the one with id 1001 gets 20095.
const Centre kCentres[] = {{"10115", "Berlin"},
                           {"20095", "Hamburg"},
                           {"80331", "München"},
                           {"50667", "Köln"},
                           {"60311", "Frankfurt am Main"},
                           {"70173", "Stuttgart"},
                           {"40210", "Düsseldorf"},
                           {"04109", "Leipzig"},
                           {"01067", "Dresden"},
                           {"90402", "Nürnberg"},
                           {"28195", "Bremen"},
                           {"30159", "Hannover"},
                           {"44135", "Dortmund"},
                           {"45127", "Essen"},
                           {"47051", "Duisburg"},
                           {"33602", "Bielefeld"},
                           {"53111", "Bonn"},
                           {"48143", "Münster"},
                           {"76133", "Karlsruhe"},
                           {"68159", "Mannheim"},
                           {"86150", "Augsburg"},
                           {"65183", "Wiesbaden"},
                           {"41061", "Mönchengladbach"},
                           {"38100", "Braunschweig"},
                           {"24103", "Kiel"},
                           {"09111", "Chemnitz"},
                           {"06108", "Halle (Saale)"},
                           {"39104", "Magdeburg"},
                           {"79098", "Freiburg im Breisgau"},
                           {"23552", "Lübeck"},
                           {"99084", "Erfurt"},
                           {"18055", "Rostock"},
                           {"55116", "Mainz"},
                           {"34117", "Kassel"},
                           {"66111", "Saarbrücken"},
                           {"14467", "Potsdam"},
                           {"26122", "Oldenburg"},
                           {"49074", "Osnabrück"},
                           {"89073", "Ulm"},
                           {"93047", "Regensburg"}};

// A postal code of the demo country, its town and its share of the customers.
struct PostalCode {
    // Five digits and the terminating null.
    char digits[6];
    const char* town;
    // Grows strictly along the list, which the binary search in pickPostalCode() depends on.
    uint64_t upTo;  // the running sum of the weights up to and including this code
};

// Every region's codes spread over its thousand numbers, in ascending order; the first half of
// a region's codes belongs to its first town, the rest in equal parts to the others. A code's
// weight varies about tenfold within its region (most codes are small, a few large), and the
// weights of a region add up to its own. The list is the same for every seed.
std::vector<PostalCode> postalCodes() {
    Random rnd(0x504C5AULL);
    std::vector<PostalCode> codes;
    uint64_t total = 0;
    for (const Region& region : kRegions) {
        int towns = 0;
        while (towns < 4 && region.towns[towns]) ++towns;
        // The weights are drawn before any code of the region is made, because each code's share
        // is scaled by their sum.
        std::vector<uint64_t> weights(static_cast<size_t>(region.codes));
        uint64_t regionSum = 0;
        for (uint64_t& w : weights) {
            const uint64_t u = static_cast<uint64_t>(rnd.between(0, 999));
            // The cube keeps most weights near the lower end of 300 to 3000: a draw of 500 gives
            // 300 + 338 = 638, and only draws near 999 come close to 3000. The product stays far
            // below the limit of 64 bits.
            w = 300 + 2700 * u * u * u / (999ull * 999 * 999);
            regionSum += w;
        }
        const int half = (region.codes + 1) / 2;
        for (int i = 0; i < region.codes; ++i) {
            // One number in each of `codes` equal slices of 000..999.
            const int64_t from = 1000LL * i / region.codes,
                          to = 1000LL * (i + 1) / region.codes - 1;
            PostalCode code{};
            // The slices do not overlap, so the codes of a region are distinct and ascend. With 90
            // codes the first slice is 000 to 010 and the second 011 to 021.
            std::snprintf(code.digits, sizeof code.digits, "%02d%03d", region.prefix,
                          static_cast<int>(rnd.between(from, to)));
            // With 100 codes and four towns, half is 50: codes 0 to 49 go to the first town, 50 to
            // 66 to the second, 67 to 83 to the third and 84 to 99 to the fourth.
            const int town =
                towns == 1 || i < half ? 0 : 1 + (i - half) * (towns - 1) / (region.codes - half);
            code.town = region.towns[town];
            for (const Centre& centre : kCentres) {
                const int number = std::atoi(centre.plz);
                // A centre's code replaces the drawn one in the slice that covers it, so the
                // number of codes and their order stay as they were. 04109 is read as 4109, region
                // 4 and number 109; with 100 codes in that region it falls in slice 10, which
                // covers 100 to 109.
                if (number / 1000 == region.prefix && number % 1000 >= from &&
                    number % 1000 <= to) {
                    std::snprintf(code.digits, sizeof code.digits, "%s", centre.plz);
                    code.town = centre.town;
                }
            }
            // Multiplying by 1,000,000 before dividing keeps the small shares apart in whole
            // numbers. A region of weight 9 gets just under 9,000,000, because each code's share
            // is rounded down.
            total += weights[static_cast<size_t>(i)] * static_cast<uint64_t>(region.weight) *
                     1000000 / regionSum;
            code.upTo = total;
            codes.push_back(code);
        }
    }
    return codes;
}

// A code drawn with its weight.
size_t pickPostalCode(const std::vector<PostalCode>& codes, Random& rnd) {
    // The draw is below the last running sum, so upper_bound always finds a code; the list must
    // not be empty. With running sums 5 and 8, draws 0 to 4 pick the first code and 5 to 7 the
    // second.
    const uint64_t at = rnd.next() % codes.back().upTo;
    return static_cast<size_t>(
        std::upper_bound(codes.begin(), codes.end(), at,
                         [](uint64_t v, const PostalCode& c) { return v < c.upTo; }) -
        codes.begin());
}

const char* const kSurnames[] = {
    "Müller",   "Schmidt",  "Schneider", "Fischer",    "Weber",  "Meyer",   "Wagner",  "Becker",
    "Schulz",   "Hoffmann", "Schäfer",   "Koch",       "Bauer",  "Richter", "Klein",   "Wolf",
    "Schröder", "Neumann",  "Schwarz",   "Zimmermann", "Braun",  "Krüger",  "Hofmann", "Hartmann",
    "Lange",    "Schmitt",  "Werner",    "Schmitz",    "Krause", "Meier",   "Lehmann", "Köhler",
    "Herrmann", "König",    "Walter",    "Huber",      "Kaiser", "Fuchs",   "Peters",  "Möller",
    "Weiß",     "Jung",     "Hahn",      "Vogel",      "Keller", "Günther", "Berger",  "Roth",
    "Böhm",     "Jäger",    "Groß",      "Kühn",       "Öztürk", "Ußler",   "D'Angelo"};
const char* const kFirstNames[] = {"Anna",  "Lukas",  "Sophie", "Jonas", "Marie",  "Leon",
                                   "Lena",  "Felix",  "Emma",   "Paul",  "Hannah", "Maximilian",
                                   "Jörg",  "Jürgen", "Käthe",  "Björn", "Sören",  "Renate",
                                   "Klaus", "Petra",  "Günter", "Ute",   "Dieter", "Sabine"};
const char* const kTrades[] = {"Bäckerei",      "Metzgerei",    "Elektro",      "Autohaus",
                               "Gärtnerei",     "Buchhandlung", "Apotheke",     "Schreinerei",
                               "Getränkemarkt", "Blumenhaus",   "Malerbetrieb", "Sanitär"};
const char* const kForms[] = {"GmbH", "KG", "e.K.", "GmbH & Co. KG", "OHG", "AG"};
const char* const kStreets[] = {"Hauptstraße",  "Bahnhofstraße", "Gartenstraße", "Schulstraße",
                                "Dorfstraße",   "Bergstraße",    "Birkenweg",    "Lindenstraße",
                                "Kirchstraße",  "Waldstraße",    "Ringstraße",   "Schillerstraße",
                                "Goethestraße", "Am Markt",      "Mühlenweg",    "Königsallee"};
// The position gives the class number: entry i becomes class 100 + 10 * i. fill() reads 40 entries
// for company 1 and the first 8 again for company 2, so a name put in the middle renumbers those
// behind it, and a shorter list would be read past its end.
const char* const kClassNames[] = {"Büromöbel",
                                   "Bürostühle",
                                   "Papier",
                                   "Umschläge",
                                   "Schreibgeräte",
                                   "Ordner & Register",
                                   "Etiketten",
                                   "Druckerpatronen",
                                   "Toner",
                                   "Kopierer",
                                   "Drucker",
                                   "Monitore",
                                   "Notebooks",
                                   "Tastaturen & Mäuse",
                                   "Kabel & Adapter",
                                   "Speichermedien",
                                   "Software",
                                   "Telefone",
                                   "Kaffee & Tee",
                                   "Getränke",
                                   "Reinigungsmittel",
                                   "Hygienepapier",
                                   "Verpackung",
                                   "Klebebänder",
                                   "Versandtaschen",
                                   "Präsentation",
                                   "Whiteboards",
                                   "Beleuchtung",
                                   "Lagertechnik",
                                   "Werkzeug",
                                   "Arbeitsschutz",
                                   "Erste Hilfe",
                                   "Kalender",
                                   "Stempel",
                                   "Schulbedarf",
                                   "Künstlerbedarf",
                                   "Dienstleistung",
                                   "Wartungsverträge",
                                   "Fracht & Porto",
                                   "Sonstiges"};
struct Group {
    const char* shortName;
    const char* longName;
    const char* groupName;
};
// Entry i gets group id i + 1, and fill() counts on exactly eight entries. It draws memberships
// without looking at sales, so a customer's turnover need not fit the class its group describes.
const Group kGroups[] = {{"A-Kunde", "Kunden mit mehr als 50.000 € Jahresumsatz", "Umsatzklasse"},
                         {"B-Kunde", "Kunden mit 10.000 bis 50.000 € Jahresumsatz", "Umsatzklasse"},
                         {"C-Kunde", "Kunden unter 10.000 € Jahresumsatz", "Umsatzklasse"},
                         {"Händler", "Wiederverkäufer und Fachhändler", "Kundenart"},
                         {"Großhandel", "Großhändler mit Rahmenvertrag", "Kundenart"},
                         {"Behörde", "Öffentliche Auftraggeber", "Kundenart"},
                         {"Export", "Kunden außerhalb Deutschlands", "Region"},
                         {"Neukunde", "Erstkontakt seit 2007", "Status"}};

// Where the rows go: SQLite prepared inserts or PostgreSQL COPY, one table after the other.
class Sink {
public:
    virtual ~Sink() = default;
    // The values of each later row must come in the order of `columns`. end() has to come before
    // the next begin(), since a sink keeps one open statement or one running COPY.
    virtual void begin(const std::string& table, const std::vector<std::string>& columns) = 0;
    virtual void add(const Row& row) = 0;
    virtual void end() = 0;
};

// Both sinks write dates in this form. SQLite stores it as text, where year, month and day in this
// order make a comparison of texts a comparison of dates.
std::string isoDate(int32_t day) { return dates::formatDate(day, "yyyy-mm-dd", '-'); }

class SqliteSink : public Sink {
public:
    explicit SqliteSink(SqliteConnection& db) : m_db(db) {}
    // Matters when an exception leaves a table between begin() and end(); otherwise m_stmt is
    // null, which sqlite3_finalize accepts.
    ~SqliteSink() override { sqlite3_finalize(m_stmt); }
    void begin(const std::string& table, const std::vector<std::string>& columns) override {
        std::string sql = "INSERT INTO " + table + " (";
        // Names go into the SQL unquoted, so tables and columns must be plain identifiers. Two
        // columns a and b of table T give INSERT INTO T (a, b) VALUES (?, ?).
        for (size_t i = 0; i < columns.size(); ++i) sql += (i ? ", " : "") + columns[i];
        sql += ") VALUES (";
        for (size_t i = 0; i < columns.size(); ++i) sql += i ? ", ?" : "?";
        sql += ")";
        if (sqlite3_prepare_v2(m_db.handle(), sql.c_str(), -1, &m_stmt, nullptr) != SQLITE_OK)
            m_db.fail("Einfügen vorbereiten");
    }
    void add(const Row& row) override {
        for (size_t i = 0; i < row.size(); ++i) {
            // SQLite numbers its parameters from 1.
            int p = static_cast<int>(i) + 1;
            const Value& v = row[i];
            switch (v.kind()) {
                case Value::Kind::Null:
                    sqlite3_bind_null(m_stmt, p);
                    break;
                case Value::Kind::Integer:
                    sqlite3_bind_int64(m_stmt, p, v.integer());
                    break;
                case Value::Kind::Double:
                    sqlite3_bind_double(m_stmt, p, v.real());
                    break;
                case Value::Kind::Date: {
                    std::string d = isoDate(v.date().days);
                    // The string ends with this block, before the statement is stepped, so SQLite
                    // has to make its own copy.
                    sqlite3_bind_text(m_stmt, p, d.c_str(), -1, SQLITE_TRANSIENT);
                    break;
                }
                default:
                    // SQLITE_STATIC makes SQLite keep the pointer instead of copying, so the text
                    // has to stay unchanged until the step below is done.
                    sqlite3_bind_text(m_stmt, p, v.text().c_str(),
                                      static_cast<int>(v.text().size()), SQLITE_STATIC);
            }
        }
        if (sqlite3_step(m_stmt) != SQLITE_DONE) m_db.fail("Einfügen");
        // Makes the statement ready for the next row. A reset keeps the bound values, so every row
        // must bind all columns, nulls included, or it would repeat values of the row before.
        sqlite3_reset(m_stmt);
    }
    void end() override {
        sqlite3_finalize(m_stmt);
        // Keeps the destructor from finalizing the same statement again.
        m_stmt = nullptr;
    }

private:
    SqliteConnection& m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

class PgSink : public Sink {
public:
    explicit PgSink(PgConnection& db) : m_db(db) {}
    void begin(const std::string& table, const std::vector<std::string>& columns) override {
        std::string sql = "COPY " + table + " (";
        for (size_t i = 0; i < columns.size(); ++i) sql += (i ? ", " : "") + columns[i];
        m_db.copyBegin(sql + ") FROM STDIN");
    }
    // Appends the row in COPY's text format, with tabs between the columns and a line feed at the
    // end, and sends the buffer in large pieces rather than row by row.
    void add(const Row& row) override {
        for (size_t i = 0; i < row.size(); ++i) {
            if (i) m_buf += '\t';
            const Value& v = row[i];
            char num[64];
            switch (v.kind()) {
                case Value::Kind::Null:
                    // The mark for null stays distinct from a text of the same two characters,
                    // because the backslash of a text is doubled below.
                    m_buf += "\\N";
                    break;
                case Value::Kind::Integer:
                    m_buf += std::to_string(v.integer());
                    break;
                case Value::Kind::Double:  // "." for COPY, whatever the process locale says
                    // Four decimals match the NUMERIC(18,4) column, so 12.5 is written as 12.5000.
                    // The amounts made here have at most four digits before the point, which
                    // leaves ample room in the buffer.
                    m_buf.append(num, std::to_chars(num, num + sizeof num, v.real(),
                                                    std::chars_format::fixed, 4)
                                          .ptr);
                    break;
                case Value::Kind::Date:
                    m_buf += isoDate(v.date().days);
                    break;
                default:
                    for (char c : v.text()) {
                        // Unescaped, a tab would begin a new column, a line feed a new row, and a
                        // backslash would change the character after it.
                        if (c == '\\')
                            m_buf += "\\\\";
                        else if (c == '\t')
                            m_buf += "\\t";
                        else if (c == '\n')
                            m_buf += "\\n";
                        else
                            m_buf += c;
                    }
            }
        }
        m_buf += '\n';
        // Tested after a whole row, so the buffer exceeds 1,048,576 bytes by no more than one row
        // and each piece ends at the end of a row.
        if (m_buf.size() > (1 << 20)) {
            m_db.copyData(m_buf);
            m_buf.clear();
        }
    }
    void end() override {
        // The last rows rarely fill the buffer and must go out before the COPY is ended.
        if (!m_buf.empty()) m_db.copyData(m_buf);
        m_buf.clear();
        m_db.copyEnd();
    }

private:
    PgConnection& m_db;
    std::string m_buf;
};

// Column types per engine. Texts compare byte by byte (postal codes above all), with collations
// every client of the engine has; the host orders the names its dialogs list in German itself
// (german_collation.h), so that any SQLite tool reads the file.
struct Types {
    std::string integer, text, amount, date;
};
Types typesFor(bool pg) {
    if (pg) return {"INTEGER", "TEXT COLLATE \"C\"", "NUMERIC(18,4)", "DATE"};
    // A column declared DATE has numeric affinity in SQLite, but a text such as 2003-01-01 is no
    // number and is stored unchanged as text.
    return {"INTEGER", "TEXT", "REAL", "DATE"};
}

// Only the type names differ between the engines, so both get the same tables. No foreign keys are
// declared, which lets fill() write positions before the documents they belong to.
std::string schemaSql(bool pg) {
    Types t = typesFor(pg);
    std::string s;
    s += "CREATE TABLE Company (CompCompId " + t.integer + " PRIMARY KEY, CompDescription1 " +
         t.text + ", CompDescription2 " + t.text + ", CompCurr2Symbol " + t.text + ", CompTown " +
         t.text + ");\n";
    s += "CREATE TABLE Addresses (AdreAddrId " + t.integer + " PRIMARY KEY, AdreSearchField " +
         t.text + ", AdrePlz " + t.text + ", AdreOrt " + t.text + ", AdreStrasse " + t.text +
         ");\n";
    // The pair is the key, so a customer may be linked to both companies but only once to each.
    s += "CREATE TABLE AddrToCompany (AdtCAddrId " + t.integer + " NOT NULL, AdtCCompId " +
         t.integer + " NOT NULL, PRIMARY KEY (AdtCAddrId, AdtCCompId));\n";
    // Contact numbers begin again at 1 for each address, so they identify a contact only together
    // with the address id.
    s += "CREATE TABLE Contacts (AnspAddrId " + t.integer + " NOT NULL, AnspContactID " +
         t.integer + " NOT NULL, AnspName " + t.text + ", AnspVorname " + t.text +
         ", AnspTelefon " + t.text + ", PRIMARY KEY (AnspAddrId, AnspContactID));\n";
    s += "CREATE TABLE AddrGroups (AdGrGroupId " + t.integer + " PRIMARY KEY, AdGrDescription " +
         t.text + ", AdGrDescriptionLong " + t.text + ", AdGrGroupName " + t.text + ");\n";
    s += "CREATE TABLE AddrToGroups (AdtGAddrId " + t.integer + " NOT NULL, AdtGContactID " +
         t.integer + " NOT NULL, AdtGGroupId " + t.integer + " NOT NULL);\n";
    // A class number is unique only within its company: class 100 exists for both, with different
    // descriptions.
    s += "CREATE TABLE ProduktKlassen (PrKlCompId " + t.integer + " NOT NULL, PrKlProduktClass " +
         t.integer + " NOT NULL, PrKlDescription " + t.text +
         ", PRIMARY KEY (PrKlCompId, PrKlProduktClass));\n";
    s += "CREATE TABLE SalesDocuments (SuPrProcessId " + t.integer + " PRIMARY KEY, SuPrCompId " +
         t.integer + " NOT NULL, SuPrAddrId " + t.integer + " NOT NULL, SuPrPrintDate " + t.date +
         ", SuPrDocType " + t.text + ");\n";
    // The company is stored here as well as in the document. The sales view takes it from the
    // position, so the two must agree; fill() writes both from the same customer.
    s += "CREATE TABLE SalesPositions (PrAmPositionId " + t.integer +
         " PRIMARY KEY, PrAmProcessId " + t.integer + " NOT NULL, PrAmCompanyId " + t.integer +
         " NOT NULL, PrAmProductClass " + t.integer + ", PrAmQuantity " + t.integer +
         ", PrAmPriceEuro " + t.amount + ");\n";
    return s;
}

// Run after fill(), so that the rows are inserted without updating an index for each one and every
// index is built once over the finished table.
const char* kViewsAndIndexes =
    // The sales view's joins and filters (measurements in src/host/db/README.md): positions of a
    // company by document, and by product class, both covering the class and the amount, so the
    // aggregation never reads the positions table; documents by customer and by date, each
    // covering the other; addresses by postal code with the search term.
    "CREATE INDEX SalesPositions_Process ON SalesPositions (PrAmProcessId);\n"
    "CREATE INDEX SalesPositions_Company ON SalesPositions (PrAmCompanyId, PrAmProcessId, "
    "PrAmProductClass, PrAmPriceEuro);\n"
    "CREATE INDEX SalesPositions_Class ON SalesPositions (PrAmCompanyId, PrAmProductClass, "
    "PrAmProcessId, PrAmPriceEuro);\n"
    "CREATE INDEX SalesDocuments_Date ON SalesDocuments (SuPrCompId, SuPrPrintDate);\n"
    "CREATE INDEX SalesDocuments_Addr ON SalesDocuments (SuPrAddrId, SuPrPrintDate);\n"
    "CREATE INDEX SalesDocuments_Print ON SalesDocuments (SuPrPrintDate, SuPrAddrId);\n"
    "CREATE INDEX Addresses_Plz ON Addresses (AdrePlz, AdreSearchField);\n"
    "CREATE INDEX AddrToGroups_Group ON AddrToGroups (AdtGGroupId, AdtGContactID, AdtGAddrId);\n"
    "CREATE INDEX AddrToGroups_Addr ON AddrToGroups (AdtGAddrId);\n"
    "CREATE INDEX Contacts_Name ON Contacts (AnspName);\n"
    "CREATE VIEW Q9000_SalesStatistic AS SELECT p.PrAmCompanyId AS PrAmCompanyId, d.SuPrAddrId AS "
    "SuPrAddrId, "
    "d.SuPrPrintDate AS SuPrPrintDate, a.AdrePlz AS AdrePlz, p.PrAmProductClass AS "
    "PrAmProductClass, "
    "p.PrAmPriceEuro AS PrAmPriceEuro, c.CompCurr2Symbol AS CompCurr2Symbol, a.AdreSearchField AS "
    "AdreSearchField, "
    "d.SuPrProcessId AS SuPrProcessId, p.PrAmQuantity AS PrAmQuantity, d.SuPrDocType AS "
    "SuPrDocType "
    "FROM SalesPositions p JOIN SalesDocuments d ON d.SuPrProcessId = p.PrAmProcessId "
    "JOIN Addresses a ON a.AdreAddrId = d.SuPrAddrId JOIN Company c ON c.CompCompId = "
    "p.PrAmCompanyId;\n"
    "CREATE VIEW Q_Ansprechpartner AS SELECT k.AnspAddrId AS AnspAddrId, k.AnspContactID AS "
    "AnspContactID, "
    "k.AnspName AS AnspName, k.AnspVorname AS AnspVorname, k.AnspTelefon AS AnspTelefon, "
    "a.AdreAddrId AS AdreAddrId, "
    "a.AdreSearchField AS AdreSearchField, a.AdrePlz AS AdrePLZ, a.AdreOrt AS AdreOrt, "
    "a.AdreStrasse AS AdreStrasse "
    "FROM Contacts k JOIN Addresses a ON a.AdreAddrId = k.AnspAddrId;\n"
    "CREATE VIEW Q_Ansprechpartner2 AS SELECT a.AdreAddrId AS AdreAddrId, a.AdreSearchField AS "
    "AdreSearchField, "
    "k.AnspName AS AnspName, k.AnspVorname AS AnspVorname, a.AdrePlz AS AdrePlz, a.AdreOrt AS "
    "AdreOrt, "
    "a.AdreStrasse AS AdreStrasse, k.AnspContactID AS AnspContactID, "
    "t.AdtCCompId AS AdtCCompId, k.AnspAddrId AS AnspAddrId "
    "FROM Contacts k JOIN Addresses a ON a.AdreAddrId = k.AnspAddrId "
    "JOIN AddrToCompany t ON t.AdtCAddrId = a.AdreAddrId;\n";

// The views go first, because PostgreSQL refuses to drop a table that a view still reads. Only the
// PostgreSQL branch needs this; the SQLite branch writes a new file. A table or view added to the
// schema has to be added here too, or the next run fails when it creates it again.
const char* kDropAll =
    "DROP VIEW IF EXISTS Q9000_SalesStatistic; DROP VIEW IF EXISTS Q_Ansprechpartner; DROP VIEW IF "
    "EXISTS Q_Ansprechpartner2;"
    "DROP TABLE IF EXISTS SalesPositions; DROP TABLE IF EXISTS SalesDocuments; DROP TABLE IF "
    "EXISTS ProduktKlassen;"
    "DROP TABLE IF EXISTS AddrToGroups; DROP TABLE IF EXISTS AddrGroups; DROP TABLE IF EXISTS "
    "Contacts;"
    "DROP TABLE IF EXISTS AddrToCompany; DROP TABLE IF EXISTS Addresses; DROP TABLE IF EXISTS "
    "Company;";

// Statistics for the planner of the tables made here, and only of them: a plain ANALYZE would go
// through the whole PostgreSQL database, and an owner who is not a superuser gets a warning for
// each system table it may not analyse.
std::string analyzeSql() {
    // Names each table, so it can run only once all of them exist, the marker table included. A
    // new table has to be added by hand to get statistics.
    return std::string(
               "ANALYZE Company, Addresses, AddrToCompany, Contacts, AddrGroups, "
               "AddrToGroups, ProduktKlassen, SalesDocuments, SalesPositions, ") +
           kMarkerTable + ";";
}

DemoSummary fill(Sink& sink, int64_t positions, int64_t customerCount, uint64_t seed) {
    // One generator serves the whole run, so a draw that is added, removed or moved changes
    // everything drawn after it for the same seed. postalCodes() has a generator of its own and
    // does not disturb this one.
    Random rnd(seed);
    DemoSummary summary;
    sink.begin("Company", {"CompCompId", "CompDescription1", "CompDescription2", "CompCurr2Symbol",
                           "CompTown"});
    // The two ids are used as plain numbers further down, where 3 - company gives the other
    // company.
    sink.add({int64_t{1}, "Velmora Bürobedarf GmbH", "Hauptsitz", "€", "Hannover"});
    sink.add({int64_t{2}, "Nordlicht Handels AG", "Zweigniederlassung", "€", "Kiel"});
    sink.end();

    // Product classes: 40 named ones (100..490) for company 1; company 2 sells 12 classes, 8 of
    // them named.
    sink.begin("ProduktKlassen", {"PrKlCompId", "PrKlProduktClass", "PrKlDescription"});
    // Numbers run from 100 for i = 0 to 490 for i = 39; the draw for the positions uses the same
    // formula.
    for (int i = 0; i < 40; ++i) sink.add({int64_t{1}, int64_t{100 + 10 * i}, kClassNames[i]});
    for (int i = 0; i < 8; ++i)
        sink.add({int64_t{2}, int64_t{100 + 10 * i}, std::string(kClassNames[i]) + " (Nord)"});
    sink.end();

    sink.begin("AddrGroups",
               {"AdGrGroupId", "AdGrDescription", "AdGrDescriptionLong", "AdGrGroupName"});
    for (int i = 0; i < 8; ++i)
        sink.add({int64_t{i + 1}, kGroups[i].shortName, kGroups[i].longName, kGroups[i].groupName});
    sink.end();

    // The first customers lie in the centres of the largest towns, one in each; the others are
    // drawn with the codes' weights.
    const std::vector<PostalCode> codes = postalCodes();
    // Filled in the order of kCentres, not of the codes, so that index n is the place of customer
    // n.
    std::vector<size_t> centres;
    for (const Centre& centre : kCentres) {
        for (size_t i = 0; i < codes.size(); ++i) {
            if (!std::strcmp(codes[i].digits, centre.plz)) centres.push_back(i);
        }
    }
    int64_t customers = customerCount;
    summary.customers = customers;
    // Marks codes really given to a customer, for the count in the summary; a customer without a
    // postal code marks none.
    std::vector<bool> codeUsed(codes.size());
    struct Customer {
        int64_t id;
        int company;
        int contacts;
    };
    std::vector<Customer> list;
    sink.begin("Addresses", {"AdreAddrId", "AdreSearchField", "AdrePlz", "AdreOrt", "AdreStrasse"});
    // Collected in memory while the rows of Addresses go out, since the sink cannot take rows of
    // another table before end().
    std::vector<Row> contacts, companyLinks, members;
    for (int64_t n = 0; n < customers; ++n) {
        int64_t id = 1000 + n;
        // Customers placed in a centre use no draw here, all later ones use one.
        const size_t code = n < static_cast<int64_t>(centres.size())
                                ? centres[static_cast<size_t>(n)]
                                : pickPostalCode(codes, rnd);
        const char* town = codes[code].town;
        std::string surname = rnd.pick(kSurnames);
        bool firm = rnd.chance(60);
        std::string name =
            firm ? std::string(rnd.pick(kTrades)) + " " + surname + " " + rnd.pick(kForms)
                 : surname;
        // Made from the surname and the town even for a firm, whose full name appears only as its
        // first contact.
        std::string search = surname + " " + town;
        // Every 33rd customer has no postal code (town and street as the others).
        Value plz;
        // The first such customer is n = 16 with id 1016: its place is entry 16 of kCentres, so
        // its town is Bonn while its postal code stays empty. The next ones are 1049 and 1082.
        if (n % 33 != 16) {
            plz = Value(std::string(codes[code].digits));
            codeUsed[code] = true;
        }
        std::string street =
            std::string(rnd.pick(kStreets)) + " " + std::to_string(rnd.between(1, 120));
        sink.add({id, search, plz, town, street});
        // About four customers in five belong to company 1. This company also gets all documents
        // of the customer; the second link below adds no sales.
        int company = rnd.chance(80) ? 1 : 2;
        companyLinks.push_back({id, int64_t{company}});
        // 3 - company is 2 for company 1 and 1 for company 2, so the second link never repeats the
        // key of the first.
        if (rnd.chance(5)) companyLinks.push_back({id, int64_t{3 - company}});
        int further = static_cast<int>(rnd.between(0, 3));
        // A firm's first contact carries the firm's name and has no first name.
        const Value firstName = firm ? Value() : Value(rnd.pick(kFirstNames));
        std::string phone = "0";
        phone += std::to_string(rnd.between(30, 999));
        phone += '/';
        phone += std::to_string(rnd.between(10000, 999999));
        // Every customer has contact 1, with a telephone number. The zero to three further
        // contacts get the numbers 2 to 4 and have none.
        contacts.push_back({id, int64_t{1}, name, firstName, phone});
        for (int k = 0; k < further; ++k)
            contacts.push_back(
                {id, int64_t{k + 2}, rnd.pick(kSurnames), rnd.pick(kFirstNames), Value()});
        // Group membership: about one customer in five is in no group, others in one to three.
        if (!rnd.chance(20)) {
            int count = static_cast<int>(rnd.between(1, 3));
            int first = static_cast<int>(rnd.between(1, 8));
            // Steps of two around eight groups never meet the same group twice in three steps, so
            // no membership is repeated although the table has no key to prevent it. With first =
            // 7 and count = 3 the groups are 7, 1 and 3.
            for (int g = 0; g < count; ++g)
                members.push_back({id, int64_t{1}, int64_t{(first + 2 * g - 1) % 8 + 1}});
        }
        // Contact 2 exists only where there are further contacts, hence the test before the draw;
        // without such contacts no number is used up.
        if (further > 0 && rnd.chance(30))
            members.push_back({id, int64_t{2}, int64_t{rnd.between(1, 8)}});
        list.push_back({id, company, further});
    }
    sink.end();
    sink.begin("AddrToCompany", {"AdtCAddrId", "AdtCCompId"});
    for (const Row& r : companyLinks) sink.add(r);
    sink.end();
    sink.begin("Contacts",
               {"AnspAddrId", "AnspContactID", "AnspName", "AnspVorname", "AnspTelefon"});
    for (const Row& r : contacts) sink.add(r);
    sink.end();
    sink.begin("AddrToGroups", {"AdtGAddrId", "AdtGContactID", "AdtGGroupId"});
    for (const Row& r : members) sink.add(r);
    sink.end();

    // Documents and positions, 2003-01-01 .. 2008-12-31.
    int32_t firstDay = dates::dayNumberFromCivil({2003, 1, 1});
    int32_t lastDay = dates::dayNumberFromCivil({2008, 12, 31});
    // Held back until the positions are written. A document has one to ten positions, so this is
    // the shorter of the two lists and the positions can go straight to the sink.
    std::vector<Row> documents;
    sink.begin("SalesPositions", {"PrAmPositionId", "PrAmProcessId", "PrAmCompanyId",
                                  "PrAmProductClass", "PrAmQuantity", "PrAmPriceEuro"});
    // The number is raised before it is used, so the first document is 200001.
    int64_t written = 0, processId = 200000;
    while (written < positions) {
        // Needs at least one customer, as the list's size is the divisor. Customers are drawn
        // evenly, whatever their groups say.
        const Customer& c = list[rnd.next() % list.size()];
        bool credit = rnd.chance(7);
        ++processId;
        // One date and one type apply to the whole document; G marks the documents whose amounts
        // are negative.
        documents.push_back({processId, int64_t{c.company}, c.id,
                             Value(DayNumber{static_cast<int32_t>(rnd.between(firstDay, lastDay))}),
                             credit ? "G" : "R"});
        // The last document is cut short so that exactly `positions` rows are written: with 3 left
        // and a draw of 8 it gets 3. At least one is always left here, so no document is empty.
        int count = static_cast<int>(std::min<int64_t>(rnd.between(1, 10), positions - written));
        for (int k = 0; k < count; ++k) {
            // Company 2 draws classes 100 to 210 but has descriptions only for 100 to 170.
            // Positions in 180 to 210 therefore find no row in ProduktKlassen, and an inner join
            // with that table would lose them.
            int64_t cls =
                c.company == 1 ? 100 + 10 * rnd.between(0, 39) : 100 + 10 * rnd.between(0, 11);
            int64_t qty = rnd.between(1, 20);
            // Whole cents: about nine positions in ten cost 0.50 to 200.00, the others 0.50 to
            // 5000.00. The limit is drawn first and then the amount, so each price uses two draws.
            int64_t cents = rnd.between(50, rnd.chance(10) ? 500000 : 20000) * (credit ? -1 : 1);
            ++written;
            sink.add({written, processId, int64_t{c.company}, cls, qty,
                      static_cast<double>(cents) / 100.0});
        }
    }
    sink.end();
    sink.begin("SalesDocuments",
               {"SuPrProcessId", "SuPrCompId", "SuPrAddrId", "SuPrPrintDate", "SuPrDocType"});
    for (const Row& r : documents) sink.add(r);
    sink.end();
    summary.positions = written;
    summary.postalCodes = std::count(codeUsed.begin(), codeUsed.end(), true);
    summary.documents = static_cast<int64_t>(documents.size());
    return summary;
}

// Both limits are themselves allowed. generate() calls this before it opens anything, so a refused
// size leaves the existing database untouched.
void checkSize(int64_t positions, int64_t customers) {
    if (positions < kMinPositions || positions > kMaxPositions)
        throw Failure(FailureCategory::Input, failure_number::kOverflow,
                      "Die Zahl der Positionen muss zwischen " + std::to_string(kMinPositions) +
                          " und " + std::to_string(kMaxPositions) + " liegen.");
    if (customers < kMinCustomers || customers > kMaxCustomers)
        throw Failure(FailureCategory::Input, failure_number::kOverflow,
                      "Die Zahl der Kunden muss zwischen " + std::to_string(kMinCustomers) +
                          " und " + std::to_string(kMaxCustomers) + " liegen.");
}

}  // namespace

int64_t defaultCustomers(int64_t positions) {
    // One customer for 40 positions within the limits: 1,000 positions would give 25 and get 60,
    // 1,000,000 give 25,000, and from 4,000,000 on it stays at 100,000.
    return std::clamp<int64_t>(positions / 40, 60, 100000);
}

DemoSummary generate(const std::string& location, int64_t positions, uint64_t seed,
                     std::optional<int64_t> customers, ExistingDemo existing) {
    const int64_t customerCount = customers.value_or(defaultCustomers(positions));
    checkSize(positions, customerCount);
    DatabaseLocation where = parseDatabaseLocation(location);
    DemoSummary s;
    if (where.engine == DatabaseLocation::Engine::Postgres) {
        PgConnection db(where.target, false);
        // The transaction has to begin before the advisory lock is taken, since that lock lasts
        // until the transaction ends. Dropping, creating and filling all happen inside it, so
        // other sessions see either the old tables or the complete new ones.
        db.exec("SET client_min_messages = warning; BEGIN;");
        // One generator of the server at a time; a second waits here and then sees the first's.
        db.exec("SELECT pg_advisory_xact_lock(7345012, 1);");
        // Has to come after the lock: two processes that looked first could both find the database
        // empty and both fill it.
        const ExistingDatabase found = existingPostgres(db);
        // KeepAny is content with an own demo or any database that has the sales view. An empty
        // database goes on to be filled, and anything else reaches the refusal below.
        if (existing == ExistingDemo::KeepAny &&
            (found == ExistingDatabase::OwnDemo || found == ExistingDatabase::WithSalesView)) {
            db.exec("ROLLBACK;");
            return s;
        }
        // Without Force only an empty database or an own demo gets past this point. The drop
        // follows directly, so refuseOtherDatabase() must not return.
        if (existing != ExistingDemo::Force && found != ExistingDatabase::Empty &&
            found != ExistingDatabase::OwnDemo) {
            db.exec("ROLLBACK;");
            refuseOtherDatabase();
        }
        db.exec(kDropAll);
        // The marker table is not in kDropAll, because its name comes from a constant shared with
        // other code.
        db.exec(std::string("DROP TABLE IF EXISTS ") + kMarkerTable + ";");
        db.exec(schemaSql(true));
        PgSink sink(db);
        s = fill(sink, positions, customerCount, seed);
        db.exec(kViewsAndIndexes);
        db.exec(markerSql());
        // The data is already committed when the statistics are gathered, so they describe the
        // finished tables and the advisory lock is no longer held meanwhile.
        db.exec("COMMIT; " + analyzeSql());
        s.created = true;
        return s;
    }
    // Made absolute so that a bare file name also has a parent folder to lock.
    const fs::path path = fs::absolute(where.target);
    // Writers of one folder take turns: a second process needing the demo database waits for
    // the first and then finds it.
    FolderLock lock(path.parent_path());
    // Looked up only with the folder locked; the lock is held until the function returns, so it
    // also covers putting the finished file in place.
    const ExistingFile found = existingSqliteFile(path);
    // Any file counts here, whether it is a demo or not, unlike in the PostgreSQL branch, where a
    // database with other contents is refused.
    if (existing == ExistingDemo::KeepAny && found != ExistingFile::None)
        return s;  // what is there is opened
    if (existing != ExistingDemo::Force && found == ExistingFile::Other) refuseOtherFile(path);
    const std::optional<FileIdentity> foundFile = FileIdentity::of(path);
    // The database is built in full under a temporary name and gets its real one only at the end,
    // so a run that fails halfway does not leave a partly filled file at `path`.
    TemporaryFile temp(path);
    {
        // The block closes the connection before the file is given its name. The sink is declared
        // after the connection and so is destroyed first, which finalizes its statement while the
        // connection is still open.
        SqliteConnection db(temp.path().string(), SqliteConnection::Mode::Create);
        // Without journal and syncs the inserts are faster, but there is no rollback and a crash
        // can ruin the file. That costs nothing here, as the file is still a temporary one that
        // can be made again.
        db.exec("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; BEGIN;");
        db.exec(schemaSql(false));
        SqliteSink sink(db);
        s = fill(sink, positions, customerCount, seed);
        db.exec(kViewsAndIndexes);
        db.exec(markerSql());
        // A plain ANALYZE will do, since the new file holds nothing but the tables made here.
        db.exec("COMMIT; ANALYZE;");
    }
    // A name that is free is claimed only while it is free; a file found is replaced only while
    // it is still the one checked.
    if (found == ExistingFile::None) {
        // Chosen by what was found at the start, not by a new look at the path, so a file that
        // appeared meanwhile is not taken for the one that was checked.
        temp.commit(NameClaim::newName());
    } else if (foundFile && existing != ExistingDemo::Force) {
        temp.commit(NameClaim::replaceFound(*foundFile));
    } else {
        temp.replace();
    }
    s.created = true;
    return s;
}

std::string defaultDemoLocation() {
    // The same folder as the host's dataDirectory(), so that the host recognises its default.
    const fs::path base = xdgDirectory("XDG_DATA_HOME", homeDirectory() / ".local" / "share");
    return "sqlite:" + (base / "velmora" / "demo.sqlite").string();
}

bool ensureDemoDatabase(const std::string& location) {
    // The fixed seed and the default sizes ask for the same data on every call. The result is true
    // only when this call made the database; one that was already there and is kept gives false.
    return generate(location, kDefaultPositions, 1, std::nullopt, ExistingDemo::KeepAny).created;
}

}  // namespace velmora::host::demo
