// A handle that knows whether the node it refers to still exists.
#pragma once

#include <cstdint>

#include "MObject.h"

class MObjectHandle
{
public:
    MObjectHandle() = default;
    MObjectHandle(MObject const& object) : m_object(object) {}

    // False once the node was deleted from the scene.
    bool isValid() const;
    bool isAlive() const { return isValid(); }
    MObject object() const { return isValid() ? m_object : MObject(); }
    MObject const& objectRef() const { return m_object; }
    // A number that stays the same for the node as long as it exists.
    unsigned int hashCode() const
    {
        return static_cast<unsigned int>(reinterpret_cast<std::uintptr_t>(m_object.m_node.get()) >> 4);
    }


private:
    MObject m_object;
};
