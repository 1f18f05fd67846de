// Callbacks the host calls when its events happen.
#pragma once

#include "MStatus.h"
#include "MString.h"
#include "MTypes.h"

class MCallbackIdArray;
class MObject;
class MPlug;
class MTime;

class MMessage
{
public:
    typedef void (*MBasicFunction)(void* clientData);
    typedef void (*MNodeFunction)(MObject& node, void* clientData);
    typedef void (*MNodeStringFunction)(MObject& node, MString const& text, void* clientData);
    typedef void (*MNodePlugFunction)(MObject& node, MPlug& plug, void* clientData);
    typedef void (*MPlugFunction)(MPlug& source, MPlug& destination, bool made, void* clientData);
    typedef void (*MTimeFunction)(MTime& time, void* clientData);

    static MStatus removeCallback(MCallbackId id);
    static MStatus removeCallbacks(MCallbackIdArray& ids);
    // Ids of the callbacks installed with this client data.
    static MStatus nodeCallbacks(MObject& node, MCallbackIdArray& ids);
};
