// Settings shared by every kind of attribute.
#pragma once

#include "MFnBase.h"
#include "MString.h"

// Reads and changes the flags of one attribute object. The setters report an MStatus, while the
// flag queries return a bare bool with no way to signal failure.
class MFnAttribute : public MFnBase
{
public:
    // Says what happens to an array element when its connection is broken: in Maya it is removed,
    // reset to its default, or left with its last value.
    enum DisconnectBehavior
    {
        kDelete,
        kReset,
        kNothing
    };

    MFnAttribute() = default;
    MFnAttribute(MObject const& attribute, MStatus* status = nullptr);
    // Names the general kind, not the specific kind of the attribute held.
    MFn::Type type() const override { return MFn::kAttribute; }

    MString name() const;
    MString shortName() const;
    MObject parent(MStatus* status = nullptr) const;

    bool isReadable() const;
    bool isWritable() const;
    bool isConnectable() const;
    bool isStorable() const;
    bool isCached() const;
    bool isArray() const;
    // Concerns array attributes. In Maya, turning it off lets connectAttr -nextAvailable choose
    // the element.
    bool indexMatters() const;
    bool isKeyable() const;
    bool isHidden() const;
    bool isChannelBoxFlagSet() const;
    bool isAffectsAppearance() const;
    bool isAffectsWorldSpace() const;
    bool isUsedAsFilename() const;
    bool isDynamic() const;
    DisconnectBehavior disconnectBehavior() const;

    MStatus setReadable(bool state);
    MStatus setWritable(bool state);
    MStatus setConnectable(bool state);
    // In Maya, a storable attribute is written to the scene file.
    MStatus setStorable(bool state);
    MStatus setCached(bool state);
    MStatus setArray(bool state);
    MStatus setIndexMatters(bool state);
    MStatus setKeyable(bool state);
    MStatus setHidden(bool state);
    // In Maya this shows a non-keyable attribute in the channel box; keyable ones appear there
    // already.
    MStatus setChannelBox(bool state);
    MStatus setAffectsAppearance(bool state);
    MStatus setAffectsWorldSpace(bool state);
    MStatus setUsedAsFilename(bool state);
    MStatus setDisconnectBehavior(DisconnectBehavior behavior);
    // In Maya, an array attribute needs this before compute can add elements through an array data
    // builder.
    MStatus setUsesArrayDataBuilder(bool state);
    MStatus setNiceNameOverride(MString const& name);
    // Values of internal attributes are kept by the node (its internal value handlers).
    MStatus setInternal(bool state);
    bool internal() const;

protected:
    // Makes a new attribute object of the given kind and makes it this set's object.
    MObject createAttribute(MFn::Type kind, MString const& longName, MString const& shortName, MStatus* status);
};
