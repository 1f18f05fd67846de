/*
 * Registers callbacks for added and removed nodes, connections and time changes, each identified
 * by the returned MCallbackId. Only the two node callbacks take a node type, "dependNode" by
 * default. clientData is an untyped pointer, so what it points to must live as long as the
 * callback uses it.
 */
#pragma once

#include "MMessage.h"

class MDGMessage : public MMessage
{
public:
    static MCallbackId addNodeAddedCallback(MNodeFunction function, MString const& nodeType = "dependNode",
                                            void* clientData = nullptr, MStatus* status = nullptr);
    static MCallbackId addNodeRemovedCallback(MNodeFunction function, MString const& nodeType = "dependNode",
                                              void* clientData = nullptr, MStatus* status = nullptr);
    static MCallbackId addConnectionCallback(MPlugFunction function, void* clientData = nullptr,
                                             MStatus* status = nullptr);
    static MCallbackId addTimeChangeCallback(MTimeFunction function, void* clientData = nullptr,
                                             MStatus* status = nullptr);
};
