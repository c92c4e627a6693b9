#pragma once
// The desktop's formatting object with the host's German defaults: dates "dd.mm.yyyy",
// decimal ",", thousands ".", currency "€" with 2 decimals. Amounts are rounded half away from
// zero.

#include <string>

#include "session/host_api.h"

namespace velmora::host {

struct FormatSettings {
    std::string dateFormat = "dd.mm.yyyy";
    std::string decimal = ",";
    std::string thousand = ".";
    std::string currency = "€";
    int32_t currencyDigits = 2;
};

class Translate : public hostapi::Translate {
public:
    explicit Translate(FormatSettings settings = {}) : m_settings(std::move(settings)) {}

    std::string Format_Date() override { return m_settings.dateFormat; }
    const std::string& Character_Decimal() override { return m_settings.decimal; }
    const std::string& Character_Thousand() override { return m_settings.thousand; }
    const std::string& Character_Currency2() override { return m_settings.currency; }
    int32_t DigitDecimal2() override { return m_settings.currencyDigits; }
    double Currency2_Round(double amount) override;

    FormatSettings& settings() { return m_settings; }

private:
    FormatSettings m_settings;
};

}  // namespace velmora::host
