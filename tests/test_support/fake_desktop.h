#pragma once
// The host's desktop as a test sees it: a translate object with a settable date pattern (its
// reads counted, able to fail), a pop-up menu that records its entries and gives a set answer,
// a form helper that counts centrings, and the input lock's calls counted.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "session/host_api.h"

namespace velmora::testing {

class FakeTranslate : public hostapi::Translate {
public:
    std::string pattern = "dd.mm.yyyy";
    int patternReads = 0;
    bool fail = false;
    std::string Format_Date() override;
    std::string decimal = ",";
    std::string thousand = ".";
    std::string currency = "€";
    const std::string& Character_Decimal() override { return decimal; }
    const std::string& Character_Thousand() override { return thousand; }
    const std::string& Character_Currency2() override { return currency; }
    int32_t DigitDecimal2() override { return 2; }
    double Currency2_Round(double amount) override { return amount; }
};

class FakePopupMenu : public hostapi::PopupMenu {
public:
    std::vector<std::pair<std::string, std::string>> entries;
    int clears = 0;
    int shows = 0;
    std::string answer = "0";
    void Clear() override {
        ++clears;
        entries.clear();
    }
    void Add(const std::string& caption, const std::string& key) override {
        entries.emplace_back(caption, key);
    }
    std::string Show() override {
        ++shows;
        return answer;
    }
};

class FakeDesktopHelper : public hostapi::DesktopHelper {
public:
    int centred = 0;
    void CenterForm(hostapi::WindowRef) override { ++centred; }
};

class FakeDesktop : public hostapi::Desktop {
public:
    FakeTranslate translate;
    FakeDesktopHelper helper;
    FakePopupMenu menu;
    int disabled = 0;
    int enabled = 0;
    void DisableUserInput() override { ++disabled; }
    void EnableUserInput() override { ++enabled; }
    hostapi::Translate& QBX_Translate1() override { return translate; }
    hostapi::DesktopHelper& QBX_Desktop1() override { return helper; }
    hostapi::PopupMenu& inPOPUPMenu1() override { return menu; }
    hostapi::WindowRef hWnd() override { return {}; }
};

}  // namespace velmora::testing
