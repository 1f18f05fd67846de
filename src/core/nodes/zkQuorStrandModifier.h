#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

#include "framework/zkQuorDeclaredNode.h"
#include "nodes/zkQuorModifierSupport.h"

class zkQuorStrandSystem;

namespace ZK
{
namespace Modifiers
{

// The tables of a strand modifier that reads nothing beyond its strands.
struct NoTables
{
};

} // namespace Modifiers
} // namespace ZK

// A declared node that changes the strands of fibres objects in place. Its
// preObject gathers the object's strands (ZK::Modifiers::Strands) and, through
// lookUpTables, whatever more of the object (or of the node's inputs) the
// node reads, as a value of its Tables; an object it cannot use is passed on
// unchanged with a message. postObject releases both. The node writes only
// modify(strands, range), or modify(strands, tables, range) when it has
// tables, which the engine calls with what preObject gathered.
template <typename Node, typename Tables = ZK::Modifiers::NoTables>
class zkQuorStrandModifier : public zkQuorDeclaredNode<Node>
{
public:
    bool preObject() override
    {
        release();
        ZK::GeoObject const& object = *this->getDataBlock()->object();
        return ZK::Modifiers::acceptStrands(*this, object, m_strands, [&](std::string& problem) {
            m_tables = lookUpTables(object, m_strands, problem);
        });
    }
    void postObject() override { release(); }
    // Hands what preObject gathered to the node's modify, read-only: the
    // arrays the strands name are the object's own, changed in place.
    void engine(zkQuorNode::Range const& range) final
    {
        if constexpr (std::is_same<Tables, ZK::Modifiers::NoTables>::value)
            static_cast<Node*>(this)->modify(m_strands, range);
        else
            static_cast<Node*>(this)->modify(m_strands, static_cast<Tables const&>(m_tables), range);
    }

protected:
    // What modify opens with over a range: the calling thread's parameter
    // reads, the node's seed and the strands of the range it changes.
    struct Pass
    {
        Pass(zkQuorStrandModifier& node, ZK::Modifiers::Strands const& gathered, zkQuorNode::Range const& range)
            : q(node.readParameters()), seed(ZK::nodeSeedValue(node))
        {
            strands.gather(node, gathered, range.begin(), range.end());
        }

        ZK::ParameterReader const q;
        std::int64_t const seed;
        ZK::Modifiers::SelectedStrands strands;
    };

    // The node's tables for the object whose strands preObject has just
    // gathered: describes in problem what it finds unusable, which leaves the
    // object unchanged.
    virtual Tables lookUpTables(ZK::GeoObject const& object, ZK::Modifiers::Strands const& strands,
                                std::string& problem)
    {
        return Tables();
    }

    // Drops the strands and tables of the processed object.
    void release()
    {
        m_strands.clear();
        m_tables = Tables();
    }

    // The processed object's strands, from preObject to postObject.
    ZK::Modifiers::Strands m_strands;

private:
    // The processed object's tables, from preObject to postObject; only
    // modify reads them, through its argument.
    Tables m_tables;
};

// The tables of a strand modifier that shapes its strands after the strand
// system of another input (a groom, a guide set).
struct zkQuorSystemTables
{
    // The system taken by pre; shared by every range, which only query it.
    zkQuorStrandSystem* system = nullptr;
};

// A strand modifier that shapes its strands after the strand system of
// another input: the node's pre takes the system into m_system, which the
// tables of every object carry (Tables derives from zkQuorSystemTables); post
// releases it with the strands.
template <typename Node, typename Tables = zkQuorSystemTables>
class zkQuorSystemModifier : public zkQuorStrandModifier<Node, Tables>
{
public:
    void post() override
    {
        m_system.reset();
        this->release();
    }

protected:
    // Whether modify has a system and strands to change.
    static bool ready(ZK::Modifiers::Strands const& gathered, Tables const& tables)
    {
        return tables.system && gathered.P;
    }

    Tables lookUpTables(ZK::GeoObject const&, ZK::Modifiers::Strands const&, std::string&) override
    {
        Tables tables;
        tables.system = m_system.get();
        return tables;
    }

    // The system taken by pre, until post.
    std::shared_ptr<zkQuorStrandSystem> m_system;
};

namespace ZK
{
namespace Modifiers
{

// The declaration of a strand modifier with the parameters Parameters: fibres
// changed in place, with `inputs` inputs of the base class's names.
template <typename Parameters>
NodeDeclaration declaration(char const* type, char const* label, int inputs = 1)
{
    return NodeDeclaration{type, label, inputs, inputs, false, {}, Accepts::Fibres, declared<Parameters>()};
}

} // namespace Modifiers
} // namespace ZK
