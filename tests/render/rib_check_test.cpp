// The RIB syntax check the RenderMan tests run on what the procedural writes:
// it passes well-formed RIB and names each kind of fault.
#include "rib_check.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace
{

TEST(RibCheck, WellFormedRibPasses)
{
    // The value counts here are worked out to fit. With step 1, curves of 4 and 5 vertices need 9
    // points, so 27 numbers, and 2 + 3 varying widths. After the second Basis the step is 3, and
    // curves of 4 and 7 vertices need 11 points and again 2 + 3 widths. Both meshes have 4 as
    // their highest index, so 5 points, and 7 face corners.
    std::string const rib = R"(##RenderMan RIB
version 3.04
Declare "surf_n" "uniform color"
WorldBegin
AttributeBegin
MotionBegin [0 0.5]
ConcatTransform [1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1]
ConcatTransform [1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1]
MotionEnd
Basis "b-spline" 1 "b-spline" 1
Curves "cubic" [4 5] "nonperiodic" "P" [0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0] "width" [1 2 3 4 5] "surf_n" [0 1 0 1 0 0] "uniform float[2] st" [0 0 1 1] "constant float width" [0.1]
Basis "catmull-rom" 1 "bezier" 3
Curves "cubic" [4 7] "nonperiodic" "P" [0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0] "width" [1 2 3 4 5]
Curves "linear" [2 3] "nonperiodic" "P" [0 0 0 0 0 0 0 0 0 0 0 0 0 0 0] "width" [1 2 3 4 5]
AttributeEnd
ObjectBegin 1
Points "P" [0 0 0 1 1 1] "constantwidth" [0.02]
ObjectEnd
PointsGeneralPolygons [1 1] [4 3] [0 1 2 3 1 4 2] "P" [0 0 0 1 0 0 1 1 0 0 1 0 2 0 0] "facevarying float s" [0 1 1 0 1 2 1]
SubdivisionMesh "catmull-clark" [4 3] [0 1 2 3 1 4 2] [] [] [] [] "P" [0 0 0 1 0 0 1 1 0 0 1 0 2 0 0]
ObjectInstance 1 "constant color tint" [0.5 0.25 1]
WorldEnd
)";
    EXPECT_THAT(RibCheck::problems(rib), IsEmpty());
}

TEST(RibCheck, EachFaultIsNamed)
{
    struct Row
    {
        char const* rib;
        // Part of the expected message, without the line number and often without the request's
        // name.
        char const* problem;
    };
    // A text may give more problems than its row names: WorldEnd under an open AttributeBegin is
    // reported, and both blocks are then also left open. A row therefore stands for one fault, not
    // for the whole list.
    std::vector<Row> const rows = {
        {"WorldBegin\nAttributeBegin\nWorldEnd\n", "closes WorldBegin where AttributeBegin is open"},
        {"WorldBegin\nTransformBegin\n", "TransformBegin is left open"},
        {"AttributeEnd\n", "closes AttributeBegin where no block is open"},
        {"MotionBegin [0 1]\nConcatTransform [1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1]\nMotionEnd\n",
         "holds 1 requests for 2 times"},
        {"MotionBegin [0 1]\nDeclare \"a\" \"uniform float\"\nPoints \"P\" [0 0 0]\nMotionEnd\n",
         "requests of one kind"},
        {"MotionBegin [0 1]\nMotionBegin [0 1]\n", "a motion block inside a motion block"},
        {"MotionBegin [0]\nAttributeBegin\n", "a block opened inside a motion block"},
        {"MotionBegin [0 1]\n", "a motion block is left open"},
        {"MotionEnd\n", "MotionEnd without MotionBegin"},
        {"Points \"P\" [0 0 0 1 1 1] \"surf_n\" [0 1 0 0 1 0]\n", "\"surf_n\" is not declared"},
        {"Declare \"a\" \"uniform float\"\nCurves \"cubic\" [4 4] \"nonperiodic\" \"P\" [0 0 0 0 0 0 0 0 0 0 0 0 0 "
         "0 0 0 0 0 0 0 0 0 0 0] \"a\" [1 2 3]",
         "\"a\" (uniform) holds 3 values where 2 are expected"},
        {"Basis \"b-spline\" 1 \"b-spline\" 1\nCurves \"cubic\" [4] \"nonperiodic\" \"P\" [0 0 0 0 0 0 0 0 0 0 0 0] "
         "\"width\" [1 2 3]",
         "\"width\" (varying) holds 3 values where 2 are expected"},
        {"Curves \"cubic\" [5] \"nonperiodic\" \"P\" [0 0 0 0 0 0 0 0 0 0 0 0 0 0 0]", "does not fit step 3"},
        {"PointsGeneralPolygons [1] [4] [0 1 2] \"P\" [0 0 0 0 0 0 0 0 0]", "do not agree"},
        {"SubdivisionMesh \"catmull-clark\" [3] [0 1 2] [] [] [] [] \"vertex float h\" [1 2]",
         "\"vertex float h\" (vertex) holds 2 values where 3 are expected"},
        {"Points \"P\" [0 0 0] \"width\"", "has no value"},
        {"Declare \"a\" \"uniform flot\"\n", "Declare takes a name and a declaration"},
        {"Attribute \"identifier\" \"string name\" [\"hair]\n", "a string that does not end"},
        {"Points \"P\" [0 0 [0]]\n", "an array inside an array"},
    };
    for (Row const& row : rows)
    {
        std::vector<std::string> const found = RibCheck::problems(row.rib);
        std::string all;
        // The problems are joined because the expected one may stand anywhere among them. If the
        // check finds nothing, the row fails too, so a fault that slips through is noticed.
        for (std::string const& problem : found)
            all += problem + "\n";
        // The RIB text is printed on failure, as it is what tells the rows apart.
        EXPECT_THAT(all, HasSubstr(row.problem)) << row.rib;
    }
}

} // namespace
