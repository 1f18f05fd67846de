// The built-in node and sampler types, registered into the process-wide type
// registry from above it: the registry knows no type itself. The same
// initialiser installs what the lower layers call up through: the parameters'
// default sampler and the finishing pass's feather expansion. The core's
// library makes every program that links it keep this file (a link option
// names quorBuiltInTypesLinked), so that its initialiser always runs.
#include "execution/zkQuorFinishingPass.h"
#include "framework/zkQuorParameter.h"
#include "framework/zkQuorTypeRegistry.h"
#include "graph/zkGraphTypes.h"
#include "nodes/zkQuorAttribute.h"
#include "nodes/zkQuorBend.h"
#include "nodes/zkQuorBlend.h"
#include "nodes/zkQuorClumping.h"
#include "nodes/zkQuorComb.h"
#include "nodes/zkQuorConvert.h"
#include "nodes/zkQuorCurl.h"
#include "nodes/zkQuorDirection.h"
#include "nodes/zkQuorDisplacement.h"
#include "nodes/zkQuorFile.h"
#include "nodes/zkQuorGroup.h"
#include "nodes/zkQuorGrow.h"
#include "nodes/zkQuorGuide.h"
#include "nodes/zkQuorImport.h"
#include "nodes/zkQuorInstance.h"
#include "nodes/zkQuorMerge.h"
#include "nodes/zkQuorMotion.h"
#include "nodes/zkQuorPlume.h"
#include "nodes/zkQuorReference.h"
#include "nodes/zkQuorResample.h"
#include "nodes/zkQuorResolve.h"
#include "nodes/zkQuorScatter.h"
#include "nodes/zkQuorScraggle.h"
#include "nodes/zkQuorShader.h"
#include "nodes/zkQuorSwitch.h"
#include "nodes/zkQuorTexture.h"
#include "nodes/zkQuorTransform.h"
#include "nodes/zkQuorWidth.h"
#include "samplers/zkQuorCurveSampler.h"
#include "samplers/zkQuorExpressionSampler.h"
#include "samplers/zkQuorGeometrySampler.h"
#include "samplers/zkQuorGroomSampler.h"
#include "samplers/zkQuorNoiseSampler.h"
#include "samplers/zkQuorTextureSampler.h"
#include "strands/zkQuorData.h"

#include <memory>
#include <string>
#include <vector>

extern "C" {
// What the link option names; its value is never read.
extern int const quorBuiltInTypesLinked;
int const quorBuiltInTypesLinked = 1;
}

namespace
{

// The factories of the node and sampler types, in their fixed registry order:
// the node types Import, Reference, File, Scatter, Grow, Instance, Attribute,
// Bend, Blend, Clumping, Comb, Convert, Curl, Direction, Displacement, Group,
// Guide, Merge, Motion, Plume, Resample, Resolve, Scraggle, Shader, Switch,
// Texture, Transform, Width, then the samplers Expression, FloatCurve,
// Geometry, Groom, Noise, Texture. Each type joins the list, in its place,
// when its class is built.
std::vector<std::shared_ptr<ZK::QuorTypeFactory>> builtInFactories()
{
    static std::shared_ptr<ZK::QuorTypeFactory> const expressionSampler =
        ZK::QuorTypeFactory::create<ZK::QuorExpressionSampler>();
    return {
        zkQuorImport::factory,
        zkQuorReference::factory,
        zkQuorFile::factory,
        zkQuorScatter::factory,
        zkQuorGrow::factory,
        zkQuorInstance::factory,
        zkQuorAttribute::factory,
        zkQuorBend::factory,
        zkQuorBlend::factory,
        zkQuorClumping::factory,
        zkQuorComb::factory,
        zkQuorConvert::factory,
        zkQuorCurl::factory,
        zkQuorDirection::factory,
        zkQuorDisplacement::factory,
        zkQuorGroup::factory,
        zkQuorGuide::factory,
        zkQuorMerge::factory,
        zkQuorMotion::factory,
        zkQuorPlume::factory,
        zkQuorResample::factory,
        zkQuorResolve::factory,
        zkQuorScraggle::factory,
        zkQuorShader::factory,
        zkQuorSwitch::factory,
        zkQuorTexture::factory,
        zkQuorTransform::factory,
        zkQuorWidth::factory,
        expressionSampler,
        ZK::QuorFloatCurveSampler::factory,
        ZK::QuorGeometrySampler::factory,
        ZK::QuorGroomSampler::factory,
        ZK::QuorNoiseSampler::factory,
        ZK::QuorTextureSampler::factory,
    };
}

void addBuiltInTypes(zkQuorTypeRegistry& registry)
{
    for (auto const& factory : builtInFactories())
        registry.add(factory);
}

// The registry gets the built-in types when it is made; the graph document
// finds node and sampler types through it, numeric parameters evaluate their
// texts with the expression sampler, and the finishing pass expands feathers.
bool const s_installed = [] {
    zkQuorParameter::setDefaultSamplerMaker(&ZK::QuorExpressionSampler::makeDefault);
    zkQuorFinishingPass::setFeatherExpansion(
        [](zkQuorData& block, bool uvw, float time, float density) { block.expandFeathers(uvw, time, density); });
    zkQuorTypeRegistry::setBuiltInTypes(&addBuiltInTypes);
    ZK::setGraphTypeLookup(
        [](std::string const& name) -> ZK::TypeInfo const* { return zkQuorTypeRegistry::global()->getTypeInfo(name); });
    return true;
}();

} // namespace
