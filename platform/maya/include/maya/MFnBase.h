/*
 * Holds one object for a function set and matches candidates through the virtual type(), so a
 * derived set that overrides type() changes what hasObj accepts without overriding hasObj itself.
 */
#pragma once

#include "MFn.h"
#include "MObject.h"
#include "MStatus.h"

class MFnBase
{
public:
    MFnBase() = default;
    virtual ~MFnBase() = default;

    virtual MFn::Type type() const { return MFn::kBase; }
    MObject object(MStatus* status = nullptr) const;
    virtual MStatus setObject(MObject const& object);
    bool hasObj(MObject const& object) const { return object.hasFn(type()); }

protected:
    MObject m_object;
};
