/*
 * Registers a function to be called on a scene event, such as new, open, save, plug-in loading or
 * exit.
 */
#pragma once

#include "MMessage.h"

class MSceneMessage : public MMessage
{
public:
    enum Message
    {
        kSceneUpdate = 0,
        kBeforeNew,
        kAfterNew,
        kBeforeOpen,
        kAfterOpen,
        kBeforeSave,
        kAfterSave,
        kBeforePluginLoad,
        kAfterPluginLoad,
        kBeforePluginUnload,
        kAfterPluginUnload,
        kMayaExiting,
        /* End marker, 12 by implicit numbering; new events go before it. */
        kLast
    };

    static MCallbackId addCallback(Message message, MBasicFunction function, void* clientData = nullptr,
                                   MStatus* status = nullptr);
};
