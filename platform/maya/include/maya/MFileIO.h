// The scene file the host has open.
#pragma once

#include "MString.h"

class MFileIO
{
public:
    // The full path of the current scene file. An unsaved scene reports
    // "untitled" in the current folder.
    static MString currentFile();
};
