#include "framework/zkQuorTypeRegistry.h"

#include <atomic>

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

namespace ZK
{

QuorTypeFactory::QuorTypeFactory(CreateFunction const& create, DescribeFunction const& describe)
    : m_create(create), m_describe(describe)
{
}

TypeInfo const& QuorTypeFactory::info() const
{
    if (!m_described)
    {
        m_description = m_describe ? m_describe() : TypeInfo();
        m_described = true;
    }
    return m_description;
}

std::shared_ptr<void> QuorTypeFactory::instantiate() const
{
    return m_create ? m_create() : nullptr;
}

std::shared_ptr<QuorExpressionSampler> QuorInstanceMaker<QuorExpressionSampler>::make()
{
    return std::make_shared<QuorExpressionSampler>(4, 4);
}

} // namespace ZK

namespace
{

std::mutex s_creationLock;
std::shared_ptr<zkQuorTypeRegistry> s_registry;
std::atomic<zkQuorTypeRegistry*> s_published{nullptr};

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

// The graph document finds node and sampler types through the process-wide
// registry, which is made on the first lookup.
bool const s_lookupInstalled = [] {
    ZK::setGraphTypeLookup(
        [](std::string const& name) -> ZK::TypeInfo const* { return zkQuorTypeRegistry::global()->getTypeInfo(name); });
    return true;
}();

} // namespace

zkQuorTypeRegistry::zkQuorTypeRegistry() = default;

std::shared_ptr<zkQuorTypeRegistry> zkQuorTypeRegistry::global()
{
    if (s_published.load(std::memory_order_acquire))
        return s_registry;
    std::lock_guard<std::mutex> lock(s_creationLock);
    if (!s_published.load(std::memory_order_relaxed))
    {
        auto registry = std::make_shared<zkQuorTypeRegistry>();
        for (auto const& factory : builtInFactories())
            registry->add(factory);
        s_registry = registry;
        s_published.store(registry.get(), std::memory_order_release);
    }
    return s_registry;
}

void zkQuorTypeRegistry::add(std::shared_ptr<ZK::QuorTypeFactory> const& factory)
{
    if (!factory)
        return;
    std::lock_guard<std::mutex> lock(m_addLock);
    std::string const& name = factory->info().typeName;
    if (m_nameIndex.count(name))
        return;
    m_nameIndex.emplace(name, static_cast<int>(m_factories.size()));
    m_factories.push_back(factory);
}

int zkQuorTypeRegistry::getTypeIndex(std::string const& name) const
{
    auto const it = m_nameIndex.find(name);
    return it == m_nameIndex.end() ? -1 : it->second;
}

std::shared_ptr<ZK::QuorTypeFactory> zkQuorTypeRegistry::getFactory(int index) const
{
    if (index < 0 || index >= numTypes())
        return nullptr;
    return m_factories[static_cast<std::size_t>(index)];
}

std::shared_ptr<ZK::QuorTypeFactory> zkQuorTypeRegistry::getFactory(std::string const& name) const
{
    return getFactory(getTypeIndex(name));
}

ZK::TypeInfo const* zkQuorTypeRegistry::getTypeInfo(int index) const
{
    auto const factory = getFactory(index);
    return factory ? &factory->info() : nullptr;
}

ZK::TypeInfo const* zkQuorTypeRegistry::getTypeInfo(std::string const& name) const
{
    return getTypeInfo(getTypeIndex(name));
}
