#include "framework/zkQuorTypeRegistry.h"

#include <atomic>

#include "nodes/zkQuorGrow.h"
#include "nodes/zkQuorImport.h"
#include "nodes/zkQuorScatter.h"
#include "samplers/zkQuorExpressionSampler.h"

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

// The factories of the node and sampler types, in their fixed registry order.
// Node types join this list as they are built.
std::vector<std::shared_ptr<ZK::QuorTypeFactory>> builtInFactories()
{
    static std::shared_ptr<ZK::QuorTypeFactory> const expressionSampler =
        ZK::QuorTypeFactory::create<ZK::QuorExpressionSampler>();
    return {
        zkQuorImport::factory,
        zkQuorScatter::factory,
        zkQuorGrow::factory,
        expressionSampler,
    };
}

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
