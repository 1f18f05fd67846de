/*
 * Registers callbacks for host events chosen by name at run time, so the compiler cannot catch a
 * misspelt event.
 */
#pragma once

#include "MMessage.h"

class MStringArray;

class MEventMessage : public MMessage
{
public:
    // Events: "timeChanged", "SelectionChanged", "NameChanged", "SceneOpened".
    static MCallbackId addEventCallback(MString const& event, MBasicFunction function, void* clientData = nullptr,
                                        MStatus* status = nullptr);
    static void getEventNames(MStringArray& names);
};
