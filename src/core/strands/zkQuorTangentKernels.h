#pragma once

// The batch tangent query of zkQuorStrand (sumTurnedTangents) runs eight arc
// lengths at a time in 512-bit registers where the processor has them, and
// the portable way elsewhere; both give the same bits.
namespace ZK
{
namespace TangentKernels
{

// Whether this processor can run the 512-bit query.
bool wideAvailable();

// Turns the 512-bit query on or off for the whole process (on by
// default where it is available); tests run both and compare them.
void setWide(bool enabled);

} // namespace TangentKernels
} // namespace ZK
