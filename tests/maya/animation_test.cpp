// An animated scalp, keyed in the host: the shape node's cache over a frame
// range follows the keys, frame by frame, without time connected by hand to
// the scalp.
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "maya_test_support.h"

TEST(Animation, ACacheOverAFrameRangeFollowsTheKeyedScalp)
{
    std::string const folder = scratchFolder("animation");
    // Only translateY changes between the keys, from 0 at frame 1 to 4 at frame 3. The %d in the
    // cache path becomes the frame number, which gives the three files read below.
    HostRun const run = runHost(
        {
            "polyPlane -w 4 -h 4 -sx 2 -sy 2 -n scalpTransform",
            "rename scalpTransformShape scalp",
            "setKeyframe -t 1 -v 0 scalpTransform.translateY",
            "setKeyframe -t 3 -v 4 scalpTransform.translateY",
            "setKeyframe -t 1 -v 0 -at rotateZ scalpTransform",
            "createNode zkQuorMaya",
            "setAttr -type \"zkQuorMayaData\" zkQuorMaya1.zkDataStor \"" + base64File(QUOR_EXAMPLE_GRAPH) + "\"",
            "connectAttr time1.outTime zkQuorMaya1.currentTime",
            "connectAttr scalp.worldMesh[0] zkQuorMaya1.inputGeometry[0]",
            "zkQuorCommand -writeCache \"" + folder + "/fur.%d.fur\" -range 1 3 -samples 1 -storeBoundingBox true zkQuorMaya1",
        },
        folder);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    std::string const number = "(-?[0-9.e+-]+)";
    // A point is printed as three numbers in escaped brackets; two of them with a space between
    // make the box, its minimum first.
    std::string const triple = "\\(" + number + " " + number + " " + number + "\\)";
    std::vector<Imath::Box3f> boxes;
    for (int frame = 1; frame <= 3; ++frame)
    {
        std::string const file = folder + "/fur." + std::to_string(frame) + ".fur";
        ASSERT_TRUE(std::filesystem::exists(file)) << file;
        boxes.push_back(boxIn(capture(std::string(QUOR_CACHE_INFO_PATH) + " --file " + file + " --bounding_box"),
                              std::regex(triple + " " + triple)));
    }
    // The later frames are measured against this box, so an empty one would make those comparisons
    // meaningless.
    ASSERT_FALSE(boxes[0].isEmpty());
    for (int frame = 1; frame <= 3; ++frame)
    {
        SCOPED_TRACE(frame);
        Imath::Box3f const& box = boxes[static_cast<std::size_t>(frame - 1)];
        // Frame 2 lies half way between the keys: 2 * (2 - 1) = 2, and frame 3 gives the full 4.
        float const rise = 2.0f * static_cast<float>(frame - 1);   // the keys join linearly
        EXPECT_NEAR(box.min.y, boxes[0].min.y + rise, 1e-3f);
        EXPECT_NEAR(box.max.y, boxes[0].max.y + rise, 1e-3f);
        // The scalp moves in y alone, so x has to stay where it was.
        EXPECT_NEAR(box.min.x, boxes[0].min.x, 1e-3f);
    }
}
