// A handle that knows whether the node it refers to still exists.
#pragma once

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

private:
    MObject m_object;
};
