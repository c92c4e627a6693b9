#pragma once
// A control array: controls of one kind sharing one name, told apart by their index
// (txtPLZ[0], txtPLZ[1]). Each element knows its name and index, so that a view can bind to it
// and a handler can be given the index.

#include <array>
#include <cstddef>
#include <string>

namespace velmora::ui {

template <typename ControlType, std::size_t Count>
class ControlArray {
public:
    explicit ControlArray(const std::string& name) {
        for (std::size_t i = 0; i < Count; ++i)
            m_controls[i].setIdentity(name, static_cast<int>(i));
    }

    ControlType& operator[](std::size_t index) { return m_controls.at(index); }
    const ControlType& operator[](std::size_t index) const { return m_controls.at(index); }
    static constexpr std::size_t size() { return Count; }
    auto begin() { return m_controls.begin(); }
    auto end() { return m_controls.end(); }
    auto begin() const { return m_controls.begin(); }
    auto end() const { return m_controls.end(); }

private:
    std::array<ControlType, Count> m_controls;
};

}  // namespace velmora::ui
