// The groom brush tool in the stand-in host: the groom scene with its scalp
// turned towards the view's camera, a tool made by the context command and
// set as the current tool with the groom selected, and the view's window.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <Imath/ImathVec.h>

#include <maya/MUIDrawManager.h>

#include "groom/groom_test_support.h"
#include "zkQuorMayaGroomCtx.h"

class QWidget;

class GroomTool : public GroomScene
{
protected:
    // The scalp is turned 45 degrees about X (its normal (0, 0.707, 0.707)),
    // planted with 81 strands of length 1, and the tool is current.
    void SetUp() override;
    void TearDown() override;

    // The world point the view's camera sees at pixel (x, y) on the scalp's
    // plane, worked out from the camera alone.
    static Imath::V3f planeHit(short x, short y);
    static Imath::V3f scalpNormal();
    // The window the host shows the view in.
    static QWidget* viewWindow();

    // Pointer input; fails the test when the handler fails.
    void press(short x, short y, int button = 1 << 6, int modifiers = 0);
    void drag(short x, short y, int button = 1 << 6, int modifiers = 0);
    void release(short x, short y, int button = 1 << 6, int modifiers = 0);

    std::string toolName;
    zkQuorMayaGroomCtx* tool = nullptr;
    MHWRender::MUIDrawManager drawn;
};

