#include "host/translate.h"

#include <cfloat>
#include <cmath>
#include <iterator>

namespace velmora::host {
namespace {

// 10^0 .. 10^22, every one exactly a double (as std::pow gives them); other digit counts, which
// no currency has, take std::pow.
constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

double powerOfTen(int32_t digits) {
    if (digits >= 0 && digits < static_cast<int32_t>(std::size(kPowersOfTen)))
        return kPowersOfTen[digits];
    return std::pow(10.0, digits);
}

}  // namespace

double Translate::Currency2_Round(double amount) {
    if (!std::isfinite(amount)) return amount;
    const double scale = powerOfTen(m_settings.currencyDigits);
    // An amount such as 1.005 is stored a hair below its decimal value; the nudge of a few units
    // in the last place lets it round as written, away from zero at the tie.
    const double scaled = amount * scale * (1.0 + 4 * DBL_EPSILON);
    // An amount so large that its scaled value is beyond the doubles has no decimals to round.
    if (!std::isfinite(scaled)) return amount;
    return std::round(scaled) / scale;
}

}  // namespace velmora::host
