// A scene for the bridges: a plane with a zkQuorMaya node growing on it, the
// node's render caches kept in a scratch folder of the test.
#pragma once

#include <cstdlib>
#include <sstream>
#include <string>

#include <Imath/ImathBox.h>

#include <quorhost/QuorHostControl.h>

#include "maya_test_support.h"

class BridgeScene : public PluginInProcess
{
protected:
    static void TearDownTestSuite()
    {
        PluginInProcess::TearDownTestSuite();
        ::unsetenv("QUOR_TMP");
    }

    void SetUp() override
    {
        PluginInProcess::SetUp();
        QuorHost::setCurrentFile("");
        m_folder = scratchFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        ::setenv("QUOR_TMP", m_folder.c_str(), 1);
        run("polyPlane -w 1 -h 2 -sx 1 -sy 1 -n scalpTransform");
        run("rename scalpTransformShape scalp");
        run("createNode zkQuorMaya");
        run("connectAttr time1.outTime zkQuorMaya1.currentTime");
        run("connectAttr scalp.worldMesh[0] zkQuorMaya1.inputGeometry[0]");
    }

    // The example graph, render settings that grow what the node shows, and
    // the plane raised so the fur is found where it grows.
    void growFur()
    {
        run("setAttr -type \"zkQuorMayaData\" zkQuorMaya1.zkDataStor \"" + base64File(QUOR_EXAMPLE_GRAPH) + "\"");
        for (char const* line : {"setAttr zkQuorMaya1.renderDensity 1", "setAttr zkQuorMaya1.renderLength 1",
                                 "setAttr scalpTransform.translateY 3"})
            run(line);
    }

    // The node's own bounding box.
    Imath::Box3f nodeBox()
    {
        Imath::Box3f box;
        std::istringstream in(run("getAttr zkQuorMaya1.boundingBoxMin") + " " +
                              run("getAttr zkQuorMaya1.boundingBoxMax"));
        in >> box.min.x >> box.min.y >> box.min.z >> box.max.x >> box.max.y >> box.max.z;
        return box;
    }

    static void expectSameBox(Imath::Box3f const& actual, Imath::Box3f const& expected)
    {
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_NEAR(actual.min[i], expected.min[i], 1e-3f) << "axis " << i;
            EXPECT_NEAR(actual.max[i], expected.max[i], 1e-3f) << "axis " << i;
        }
    }

    std::string m_folder;
};
