// A pointer event delivered to the current tool context: the position in
// view pixels, the button and the modifier keys.
#pragma once

#include "MStatus.h"

class MEvent
{
public:
    enum MouseButtonType
    {
        kLeftMouse = 1 << 6,
        kMiddleMouse = 1 << 7
    };
    enum ModifierType
    {
        shiftKey = 1 << 0,
        controlKey = 1 << 2
    };

    MEvent() = default;
    // Made by the host when it delivers pointer input (see quorhost/QuorHostTools.h).
    MEvent(short x, short y, MouseButtonType button, int modifiers) : m_x(x), m_y(y), m_button(button), m_modifiers(modifiers) {}

    MStatus getPosition(short& x, short& y) const
    {
        x = m_x;
        y = m_y;
        return MStatus::kSuccess;
    }
    MouseButtonType mouseButton(MStatus* status = nullptr) const
    {
        if (status)
            *status = MStatus::kSuccess;
        return m_button;
    }
    bool isModifierShift() const { return (m_modifiers & shiftKey) != 0; }
    bool isModifierControl() const { return (m_modifiers & controlKey) != 0; }
    // The modifier bits held (ModifierType).
    int modifiers(MStatus* status = nullptr) const
    {
        if (status)
            *status = MStatus::kSuccess;
        return m_modifiers;
    }

private:
    short m_x = 0;
    short m_y = 0;
    MouseButtonType m_button = kLeftMouse;
    int m_modifiers = 0;
};
