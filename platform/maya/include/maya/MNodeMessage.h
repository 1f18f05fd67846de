#pragma once

#include "MMessage.h"

class MNodeMessage : public MMessage
{
public:
    // Called for each plug of the node that becomes dirty (and for a plug that is set).
    static MCallbackId addNodeDirtyPlugCallback(MObject& node, MNodePlugFunction function, void* clientData = nullptr,
                                                MStatus* status = nullptr);
    // Called after the node got a new name, with the previous name.
    static MCallbackId addNameChangedCallback(MObject& node, MNodeStringFunction function,
                                              void* clientData = nullptr, MStatus* status = nullptr);
    // Called before the node is deleted.
    static MCallbackId addNodePreRemovalCallback(MObject& node, MNodeFunction function, void* clientData = nullptr,
                                                 MStatus* status = nullptr);
};
