// Settings beyond the host's defaults that the plug-in's nodes give their
// attributes when they create them, as one bit set.
#pragma once

class MFnAttribute;

namespace zkQuorMayaAttributeFlags
{

enum Flag : unsigned
{
    Storable = 1u << 0,
    NotStorable = 1u << 1,
    ChannelBox = 1u << 2,
    AffectsAppearance = 1u << 3,
    AffectsWorldSpace = 1u << 4,
    Hidden = 1u << 5,
    NotCached = 1u << 6,
    NotConnectable = 1u << 7,
    NotReadable = 1u << 8,
    Readable = 1u << 9,
    NotWritable = 1u << 10,
    Keyable = 1u << 11,
    NotKeyable = 1u << 12,
    Array = 1u << 13,
    NotArray = 1u << 14,
    IndexDoesNotMatter = 1u << 15,
    DeleteOnDisconnect = 1u << 16,
    UsedAsFilename = 1u << 17,
    // Bits from here on are free for a node's own markers.
    FirstFreeFlag = 1u << 24
};

// Applies the flags to the attribute the function set holds.
void applyFlags(MFnAttribute& fn, unsigned flags);

} // namespace zkQuorMayaAttributeFlags
