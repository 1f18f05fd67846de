#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "framework/zkTypeInfo.h"

class zkQuorNode;

namespace ZK
{

// Makes instances of one node or sampler type and describes the type. Every
// node and sampler class holds its factory in a class-wide member `factory`,
// built during static initialisation with QuorTypeFactory::create<Class>().
class QuorTypeFactory
{
public:
    using CreateFunction = std::function<std::shared_ptr<void>()>;
    using DescribeFunction = std::function<TypeInfo()>;

    QuorTypeFactory(CreateFunction const& create, DescribeFunction const& describe);

    // The type's description, built on the first call and kept.
    TypeInfo const& info() const;
    // A new instance; the caller converts it to zkQuorNode or ZK::QuorSampler.
    std::shared_ptr<void> instantiate() const;

    template <typename T>
    static std::shared_ptr<QuorTypeFactory> create();

private:
    CreateFunction m_create;
    DescribeFunction m_describe;
    mutable TypeInfo m_description;
    mutable bool m_described = false;
};

class QuorSampler;

TypeInfo getTypeInfoFromSampler(std::shared_ptr<QuorSampler> const& sampler);
TypeInfo getTypeInfoFromNode(std::shared_ptr<zkQuorNode> const& node);

// How a factory makes a new instance of T.
template <typename T>
struct QuorInstanceMaker
{
    static std::shared_ptr<T> make() { return std::make_shared<T>(); }
};

} // namespace ZK

// The process-wide table of node and sampler types, by name and by index.
// Created on first use; complete before any caller sees it, so lookups take
// no lock.
class zkQuorTypeRegistry
{
public:
    static std::shared_ptr<zkQuorTypeRegistry> global();

    // What gives the process-wide registry its built-in types (the node and
    // sampler types of the layers above, which register them): called on the
    // registry when it is made, or at once when it is made already.
    using BuiltInTypes = void (*)(zkQuorTypeRegistry&);
    static void setBuiltInTypes(BuiltInTypes install);

    // Registers a factory under its type name; a name already registered keeps
    // its first factory.
    void add(std::shared_ptr<ZK::QuorTypeFactory> const& factory);

    // Null for an unknown name or an index outside [0, numTypes).
    ZK::TypeInfo const* getTypeInfo(std::string const& name) const;
    ZK::TypeInfo const* getTypeInfo(int index) const;
    int numTypes() const { return static_cast<int>(m_factories.size()); }

    // The factory of a type; empty for an unknown name or index.
    std::shared_ptr<ZK::QuorTypeFactory> getFactory(std::string const& name) const;
    std::shared_ptr<ZK::QuorTypeFactory> getFactory(int index) const;
    // The type's index, -1 for an unknown name.
    int getTypeIndex(std::string const& name) const;

    // Registries other than the process-wide one serve tests and tools.
    zkQuorTypeRegistry();

private:
    std::vector<std::shared_ptr<ZK::QuorTypeFactory>> m_factories;
    std::map<std::string, int> m_nameIndex;
    std::mutex m_addLock;
};

// Node classes describe a temporary instance after setGraph with an empty
// graph has built its parameters; sampler classes build theirs when made.
template <typename T>
std::shared_ptr<ZK::QuorTypeFactory> ZK::QuorTypeFactory::create()
{
    auto const make = [] { return std::shared_ptr<void>(QuorInstanceMaker<T>::make()); };
    auto const describe = [] {
        std::shared_ptr<T> const instance = QuorInstanceMaker<T>::make();
        if constexpr (std::is_base_of_v<zkQuorNode, T>)
        {
            instance->setGraph(nullptr);
            return getTypeInfoFromNode(instance);
        }
        else
        {
            return getTypeInfoFromSampler(instance);
        }
    };
    return std::make_shared<QuorTypeFactory>(make, describe);
}
