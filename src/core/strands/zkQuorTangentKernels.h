#pragma once

// The batch tangent query of zkQuorStrand (addTurnedTangents) runs sixteen
// arc lengths at a time where the processor has 512-bit vectors, one at a
// time elsewhere; both give the same bits.
namespace ZK
{
namespace TangentKernels
{

// Whether this processor can run the sixteen-lane query.
bool wideAvailable();

// Turns the sixteen-lane query on or off for the whole process (on by
// default where it is available); tests run both and compare them.
void setWide(bool enabled);

} // namespace TangentKernels
} // namespace ZK
