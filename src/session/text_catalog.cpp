#include "session/text_catalog.h"

#include <map>

namespace velmora::support {
namespace {

// The German texts built in; a catalog of another language would be looked up first.
const std::map<int32_t, std::string>& germanTexts() {
    static const std::map<int32_t, std::string> texts = {
        {7797, "AddrId"},
        {7798, "Suchfeld"},
        {7799, "Name"},
        {7800, "Vorname"},
        {7801, "Plz"},
        {7802, "Ort"},
        {7803, "Strasse"},
        {7804, "Abbruch"},
        {7805, "OK"},
        {7806, "Ansprechpartner von"},
        {7807, "Ansprechpartnerliste"},
        {11483, "ContactID"},
    };
    return texts;
}

}  // namespace

std::string Catalog::Translate(int32_t textNumber, const std::string& defaultText) const {
    const auto& texts = germanTexts();
    auto it = texts.find(textNumber);
    return it == texts.end() ? defaultText : it->second;
}

}  // namespace velmora::support
