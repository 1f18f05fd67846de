/*
 * Builds and reads an attribute made of other attributes. After create, children are attached one
 * at a time with addChild; a walk over them counts index from 0 up to numChildren() - 1 and gets
 * each child as a plain MObject.
 */
#pragma once

#include "MFnAttribute.h"

class MFnCompoundAttribute : public MFnAttribute
{
public:
    MFnCompoundAttribute() = default;
    MFnCompoundAttribute(MObject const& attribute, MStatus* status = nullptr);
    MFn::Type type() const override { return MFn::kCompoundAttribute; }

    MObject create(MString const& longName, MString const& shortName, MStatus* status = nullptr);
    MStatus addChild(MObject const& child);
    unsigned int numChildren(MStatus* status = nullptr) const;
    MObject child(unsigned int index, MStatus* status = nullptr) const;
};
