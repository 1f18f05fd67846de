/*
 * Keeps factories in a vector and maps each type name to its position there, so lookups by name
 * first become lookups by index. The process-wide registry is built under a lock on first use,
 * filled by the installed callback and only then published through an atomic pointer.
 */
#include "framework/zkQuorTypeRegistry.h"

#include <atomic>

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
        // Registration asks for the type name and so builds the description; without a describe
        // function it stays a default TypeInfo with an empty name.
        m_description = m_describe ? m_describe() : TypeInfo();
        m_described = true;
    }
    return m_description;
}

std::shared_ptr<void> QuorTypeFactory::instantiate() const
{
    return m_create ? m_create() : nullptr;
}

} // namespace ZK

namespace
{

std::mutex s_creationLock;
std::shared_ptr<zkQuorTypeRegistry> s_registry;
std::atomic<zkQuorTypeRegistry*> s_published{nullptr};

zkQuorTypeRegistry::BuiltInTypes s_builtInTypes = nullptr;

} // namespace

zkQuorTypeRegistry::zkQuorTypeRegistry() = default;

std::shared_ptr<zkQuorTypeRegistry> zkQuorTypeRegistry::global()
{
    // The acquire load pairs with the release store below: a thread that sees the pointer also
    // sees s_registry assigned, and s_registry is not assigned again.
    if (s_published.load(std::memory_order_acquire))
        return s_registry;
    std::lock_guard<std::mutex> lock(s_creationLock);
    if (!s_published.load(std::memory_order_relaxed))
    {
        auto registry = std::make_shared<zkQuorTypeRegistry>();
        // Runs with s_creationLock held and nothing published, so the callback must use the
        // registry it is given; calling global() from it would lock the same mutex twice.
        if (s_builtInTypes)
            s_builtInTypes(*registry);
        s_registry = registry;
        s_published.store(registry.get(), std::memory_order_release);
    }
    return s_registry;
}

void zkQuorTypeRegistry::setBuiltInTypes(BuiltInTypes install)
{
    std::lock_guard<std::mutex> lock(s_creationLock);
    s_builtInTypes = install;
    if (install && s_registry)
        install(*s_registry);
}

void zkQuorTypeRegistry::add(std::shared_ptr<ZK::QuorTypeFactory> const& factory)
{
    if (!factory)
        return;
    std::lock_guard<std::mutex> lock(m_addLock);
    std::string const& name = factory->info().typeName;
    if (m_nameIndex.count(name))
        return;
    // The index is the size before the push: the third distinct name gets 2. Duplicates return
    // earlier, leaving no gaps.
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
    // The pointer outlives the local shared_ptr because the registry's vector also holds the
    // factory that owns the description.
    return factory ? &factory->info() : nullptr;
}

ZK::TypeInfo const* zkQuorTypeRegistry::getTypeInfo(std::string const& name) const
{
    return getTypeInfo(getTypeIndex(name));
}
