// Callbacks on changes of the host's model (the active selection).
#pragma once

#include "MMessage.h"

class MModelMessage : public MMessage
{
public:
    enum Message
    {
        kActiveListModified = 0
    };
    // The function runs after every change of the active selection.
    static MCallbackId addCallback(Message message, MBasicFunction function, void* clientData = nullptr,
                                   MStatus* status = nullptr);
};
