/*
 * Turns a bit set into calls on a Maya attribute function set. A setting is changed only when its
 * bit is present, so the others keep the value the attribute already had.
 */
#include "zkQuorMayaAttributeFlags.h"

#include <maya/MFnAttribute.h>

namespace zkQuorMayaAttributeFlags
{

// The tests run from top to bottom, so the later one of an opposing pair wins: Storable |
// NotStorable ends up not storable, while NotReadable | Readable ends up readable. Bits without a
// test, such as FirstFreeFlag, have no effect.
void applyFlags(MFnAttribute& fn, unsigned flags)
{
    if (flags & Storable)
        fn.setStorable(true);
    if (flags & NotStorable)
        fn.setStorable(false);
    if (flags & ChannelBox)
        fn.setChannelBox(true);
    if (flags & AffectsAppearance)
        fn.setAffectsAppearance(true);
    if (flags & AffectsWorldSpace)
        fn.setAffectsWorldSpace(true);
    if (flags & Hidden)
        fn.setHidden(true);
    if (flags & NotCached)
        fn.setCached(false);
    if (flags & NotConnectable)
        fn.setConnectable(false);
    if (flags & NotReadable)
        fn.setReadable(false);
    if (flags & Readable)
        fn.setReadable(true);
    if (flags & NotWritable)
        fn.setWritable(false);
    if (flags & Keyable)
        fn.setKeyable(true);
    if (flags & NotKeyable)
        fn.setKeyable(false);
    if (flags & Array)
        fn.setArray(true);
    if (flags & NotArray)
        fn.setArray(false);
    if (flags & IndexDoesNotMatter)
        fn.setIndexMatters(false);
    if (flags & DeleteOnDisconnect)
        fn.setDisconnectBehavior(MFnAttribute::kDelete);
    if (flags & UsedAsFilename)
        fn.setUsedAsFilename(true);
}

} // namespace zkQuorMayaAttributeFlags
