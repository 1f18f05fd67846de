// The viewport's hair shader: nine shade fragments and the fragment graph
// that joins them, as the XML documents the viewport's fragment manager
// reads. Each function builds its document once and hands out that text.
#pragma once

#include <string>

namespace ZK
{

class MayaShaderXML
{
public:
    // Widens each line segment into a camera-facing strip (geometry stage).
    static std::string const& MAYAFRAG_zkQuorMayaThickCurvesShaderFragment();
    // The per-vertex colour stream "cvColor".
    static std::string const& MAYAFRAG_zkQuorMayaCPVShaderFragment();
    static std::string const& MAYAFRAG_zkQuorMayaFloat3PassThrough();
    static std::string const& MAYAFRAG_zkQuorMayaFloatPassThrough();
    static std::string const& MAYAFRAG_zkQuorMayaFresnel();
    // Hair colour from melanin.
    static std::string const& MAYAFRAG_zkQuorMayaHairShaderBase();
    static std::string const& MAYAFRAG_zkQuorMayaHairShaderCombiner();
    // Longitudinal R and TRT lobes of one light.
    static std::string const& MAYAFRAG_zkQuorMayaHairSpecular();
    static std::string const& MAYAFRAG_zkQuorMayaShaderEmission();
    // The graph "zkQuorMayaQuorShaderGraph" over all of the above.
    static std::string const& MAYAFRAG_zkQuorMayaQuorShaderGraph();
};

// Adds to the viewport's fragment manager, in their fixed order, the
// fragments and then the graph it does not know yet. A document the manager
// takes under another name than its own is reported on standard error and
// the next one is tried. Does nothing without a renderer or fragment manager.
void registerMayaShaderFragments();

} // namespace ZK
