/*
 * Declares each setting as a typed member whose initialiser gives its key, label and default, with
 * a soft range for the floats and a list of option texts for the two integer choices. Those two
 * take their defaults from the enums, and callers reach the struct through parameters().
 */
#pragma once

#include "framework/zkQuorNodeDeclaration.h"

// The Clumping node's parameters, declared once for the node and its engine
// (zkQuorClumping.cpp, zkQuorClumpingEngine.cpp).
namespace ZK
{
namespace Clumping
{

// The values double as positions in kClumpSelectionOptions, so 1 pairs with "Always"; a new entry
// goes into both at the same place, ahead of the closing nullptr.
enum ClumpSelection
{
    kByFibreLength = 0,
    kAlways = 1,
    kWithinRadius = 2
};

// Paired by position with kLengthHandlingOptions in the same way.
enum LengthHandling
{
    kDoNothing = 0,
    kConformIfLonger = 1
};

struct Parameters : ParameterDeclarations
{
    static constexpr char const* kClumpSelectionOptions[] = {"By Fibre Length", "Always", "Within Radius", nullptr};
    static constexpr char const* kLengthHandlingOptions[] = {"Do Nothing", "Conform If Longer", nullptr};

    // Members are initialised from top to bottom, so their order here is the order in which the
    // add calls run.
    DeclaredParameter<float> weight = addFloat("weight", "Weight", 1.0f).soft(0.0f, 1.0f);
    DeclaredParameter<float> weightRandom = addFloat("weightRandom", "Weight Random", 0.0f).soft(0.0f, 1.0f);
    DeclaredParameter<float> clumpWeightRandom =
        addFloat("clumpWeightRandom", "Clump Weight Random", 0.0f).soft(0.0f, 1.0f);
    DeclaredParameter<float> clumpSize = addFloat("clumpSize", "Clump Radius", 0.2f).soft(0.01f, 3.0f);
    DeclaredParameter<int> clumpSelection =
        addInt("clumpSelection", "Clump Selection", kByFibreLength).options(kClumpSelectionOptions);
    DeclaredParameter<float> flyAway = addFloat("flyAway", "Fly Away", 0.0f).soft(0.0f, 1.0f);
    DeclaredParameter<bool> obeyParting = addBoolean("obeyParting", "Obey Parting", true);

    DeclaredParameter<float> attraction = addFloat("attraction", "Attraction", 1.0f).soft(0.0f, 1.0f).tab("Shape");
    // When pullVertex gets opposing as false it takes f as 0, which cancels any finite opposing
    // amount, whatever the value declared below.
    DeclaredParameter<bool> enableOpposingAttraction =
        addBoolean("enableOpposingAttraction", "Enable Opposing Attraction", false);
    DeclaredParameter<float> opposingAttraction =
        addFloat("opposingAttraction", "Opposing Attraction", 1.0f).soft(0.0f, 1.0f);
    DeclaredParameter<float> flatness = addFloat("flatness", "Flatness", 0.0f).soft(0.0f, 1.0f);
    DeclaredParameter<float> flatnessRandom = addFloat("flatnessRandom", "Flatness Random", 0.0f).soft(0.0f, 1.0f);
    // pullVertex blends linearly from base to tip along u: with 0 and 1, u = 0.25 gives 0.25
    // before the attraction scales it.
    DeclaredParameter<float> attractionBase = addFloat("attractionBase", "Base Attraction", 0.0f).soft(0.0f, 1.0f);
    DeclaredParameter<float> attractionTip = addFloat("attractionTip", "Tip Attraction", 1.0f).soft(0.0f, 1.0f);
    DeclaredParameter<float> attractionBias = addFloat("attractionBias", "Attraction Bias", 0.0f).soft(-1.0f, 1.0f);
    DeclaredParameter<float> twist = addFloat("twist", "Twist", 0.0f).soft(-1.0f, 1.0f);
    DeclaredParameter<float> twistRandom = addFloat("twistRandom", "Twist Random", 0.0f).soft(0.0f, 1.0f);
    DeclaredParameter<float> rotation = addFloat("rotation", "Rotation", 0.0f).soft(-1.0f, 1.0f);
    DeclaredParameter<float> rotationRandom = addFloat("rotationRandom", "Rotation Random", 0.0f).soft(0.0f, 1.0f);

    DeclaredParameter<int> lengthHandling =
        addInt("lengthHandling", "Length Handling", kDoNothing).options(kLengthHandlingOptions).tab("Geometry");
    DeclaredParameter<bool> maintainLength = addBoolean("maintainLength", "Maintain Length", false);
    DeclaredParameter<bool> obeyWeight = addBoolean("obeyWeight", "Obey Weight", false);
};

inline Parameters const& parameters()
{
    return declared<Parameters>();
}

} // namespace Clumping
} // namespace ZK
