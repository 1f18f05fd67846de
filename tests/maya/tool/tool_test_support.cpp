/*
 * Builds the scene and the current tool for each test, sends pointer input through the host and
 * works out expected hits without the tool. The scalp is turned and planted first, then the tool
 * is made, the groom selected and the tool set current. Each input helper records its drawing in
 * the shared draw manager, where tests read it.
 */
#include "tool_test_support.h"

#include <cmath>

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <maya/MEvent.h>
#include <maya/MFloatVectorArray.h>
#include <maya/MFnMesh.h>
#include <maya/MSelectionList.h>
#include <quorhost/QuorHostTools.h>

using Imath::V3f;

void GroomTool::SetUp()
{
    GroomScene::SetUp();
    QuorHost::setViewWidget(viewWindow());
    QuorHost::setViewCamera(QuorHost::ViewCamera::Perspective);
    run("setAttr scalpTransform.rotateX 45");
    populate();
    toolName = run("zkQuorGroomCtxCommand");
    tool = dynamic_cast<zkQuorMayaGroomCtx*>(QuorHost::findContext(toolName));
    ASSERT_NE(tool, nullptr);
    run("select -r groom");
    run("setToolTo " + toolName);
    ASSERT_EQ(tool->groom, groom);
}

void GroomTool::TearDown()
{
    // The tool lets go of its groom; the next test's tool takes over.
    run("select -cl");
    QuorHost::setViewCamera(QuorHost::ViewCamera::Perspective);
}

V3f GroomTool::scalpNormal()
{
    return V3f(0.0f, std::sqrt(0.5f), std::sqrt(0.5f));
}

V3f GroomTool::planeHit(short x, short y)
{
    V3f origin;
    V3f direction;
    if (QuorHost::viewCamera() == QuorHost::ViewCamera::Orthographic)
    {
        // 48 pixels make one world unit, so x = 368 looks at x = 1.
        origin = V3f(static_cast<float>(x - 320) / 48.0f, static_cast<float>(y - 240) / 48.0f, 10.0f);
        direction = V3f(0.0f, 0.0f, -1.0f);
    }
    else
    {
        origin = V3f(0.0f, 0.0f, 10.0f);
        direction = V3f(static_cast<float>(x - 320) / 480.0f, static_cast<float>(y - 240) / 480.0f, -1.0f).normalized();
    }
    V3f const n = scalpNormal();
    // The plane passes through the origin, so t solves n.(origin + t * direction) = 0.
    float const t = -n.dot(origin) / n.dot(direction);
    return origin + direction * t;
}

QWidget* GroomTool::viewWindow()
{
    // Made at first use, because a widget needs the application to exist, and then shared by all
    // tests.
    static QWidget* window = new QWidget;
    return window;
}

void GroomTool::press(short x, short y, int button, int modifiers)
{
    // A failed ASSERT leaves only this helper; the calling test carries on.
    ASSERT_TRUE(QuorHost::press(x, y, static_cast<MEvent::MouseButtonType>(button), modifiers, &drawn) ==
                MStatus::kSuccess);
}

void GroomTool::drag(short x, short y, int button, int modifiers)
{
    ASSERT_TRUE(QuorHost::drag(x, y, static_cast<MEvent::MouseButtonType>(button), modifiers, &drawn) ==
                MStatus::kSuccess);
}

void GroomTool::release(short x, short y, int button, int modifiers)
{
    ASSERT_TRUE(QuorHost::release(x, y, static_cast<MEvent::MouseButtonType>(button), modifiers, &drawn) ==
                MStatus::kSuccess);
}

// The host's user interface runs on the offscreen platform.
int main(int argc, char** argv)
{
    // Has to come before the application is constructed, which is when Qt picks its platform.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
