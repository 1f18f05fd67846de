// Components addressed by one index each (mesh vertices, curve points). The
// component object holds its type and its element indices.
#pragma once

#include "MFnBase.h"
#include "MIntArray.h"

class MFnSingleIndexedComponent : public MFnBase
{
public:
    MFnSingleIndexedComponent() = default;
    MFnSingleIndexedComponent(MObject const& component, MStatus* status = nullptr);
    MFn::Type type() const override { return MFn::kSingleIndexedComponent; }

    // A new, empty component of the given component type.
    MObject create(MFn::Type componentType, MStatus* status = nullptr);
    MStatus addElement(int element);
    MStatus addElements(MIntArray const& elements);
    MStatus getElements(MIntArray& elements) const;
    int elementCount(MStatus* status = nullptr) const;
    int element(int index, MStatus* status = nullptr) const;
};
