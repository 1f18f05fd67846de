// Messages about object sets.
#pragma once

#include "MMessage.h"

class MObjectSetMessage : public MMessage
{
public:
    // Called after members were added to the set or removed from it
    // (including members that were deleted).
    static MCallbackId addSetMembersModifiedCallback(MObject& node, MNodeFunction function,
                                                     void* clientData = nullptr, MStatus* status = nullptr);
};
