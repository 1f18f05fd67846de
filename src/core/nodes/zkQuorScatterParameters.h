/*
 * Builds one table of node inputs: each member's initialiser calls an add function with a key, a
 * label and a default, and keeps the typed handle that code later uses to look the value up. The
 * passes reach the table through parameters(), as relax() does for relaxObeyFaceSet. Members
 * initialise in declaration order, so the add calls run in that order too.
 */
#pragma once

#include <string>

#include <Imath/ImathVec.h>

#include "framework/zkQuorNodeDeclaration.h"

// The Scatter node's parameters, declared once for the node and its passes
// (zkQuorScatter*.cpp).
namespace ZK
{
namespace Scatter
{

struct Parameters : ParameterDeclarations
{
    static constexpr char const* kSourceObjectsOptions[] = {"First", "All", nullptr};

    DeclaredParameter<float> densityMultiplier =
        addFloat("densityMultiplier", "Density Multiplier", 1.0f).soft(0.0f, 50.0f);
    DeclaredParameter<float> density = addFloat("density", "Density", 1.0f).soft(0.0f, 1.0f);
    DeclaredParameter<bool> lockDensity = addBoolean("lockDensity", "Lock Density", false);
    DeclaredParameter<int> seed = addInt("seed", "Seed", 0).drawnSeed();
    DeclaredParameter<std::string> groomAttribute = addString("groomAttribute", "Groom Attribute", "density");
    DeclaredParameter<int> sourceObjects =
        addInt("sourceObjects", "Source Objects", 0).options(kSourceObjectsOptions);
    DeclaredParameter<std::string> faceSet = addString("faceSet", "Face Set", "");
    DeclaredParameter<bool> ignoreROI = addBoolean("ignoreROI", "Ignore Region of Interest", false);

    DeclaredParameter<float> baseDensity = addFloat("baseDensity", "Base Density", 1.0f).soft(0.0f, 1.0f).tab("Fibres");
    DeclaredParameter<float> tipDensity = addFloat("tipDensity", "Tip Density", 1.0f).soft(0.0f, 1.0f);
    DeclaredParameter<Imath::V3f> upVector = addVector("upVector", "Up Vector", Imath::V3f(0.0f, 1.0f, 0.0f));

    // The default of 0 makes relax() return at once, which leaves the points where they were
    // scattered.
    DeclaredParameter<int> relaxIterations = addInt("relaxIterations", "Relax Steps", 0).atMost(kMaxSolverIterations).tab("Distribution");
    // Has an effect only while a face set is on as well: updateRelaxedPositions() requires both.
    DeclaredParameter<bool> relaxObeyFaceSet = addBoolean("relaxObeyFaceSet", "Obey Face Set", false);
};

inline Parameters const& parameters()
{
    return declared<Parameters>();
}

} // namespace Scatter
} // namespace ZK
