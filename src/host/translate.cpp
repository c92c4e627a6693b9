#include "host/translate.h"

#include <cfloat>
#include <cmath>

namespace velmora::host {

double Translate::Currency2_Round(double amount) {
    if (!std::isfinite(amount)) return amount;
    const double scale = std::pow(10.0, m_settings.currencyDigits);
    // An amount such as 1.005 is stored a hair below its decimal value; the nudge of a few units
    // in the last place lets it round as written, away from zero at the tie.
    const double scaled = amount * scale * (1.0 + 4 * DBL_EPSILON);
    return std::round(scaled) / scale;
}

}  // namespace velmora::host
