#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "framework/zkQuorDeclaredNode.h"
#include "nodes/zkQuorModifierSupport.h"

class zkQuorStrandSystem;

// A declared node that changes the strands of fibres objects in place. Its
// preObject gathers the object's strands (ZK::Modifiers::Strands) and lets the
// node look up anything more it needs; an object it cannot use is passed on
// unchanged with a message. postObject releases them. The node writes only
// modify(strands, range), which the engine calls with the gathered strands.
template <typename Node>
class zkQuorStrandModifier : public zkQuorDeclaredNode<Node>
{
public:
    bool preObject() override
    {
        m_strands.clear();
        ZK::GeoObject const& object = *this->getDataBlock()->object();
        return ZK::Modifiers::acceptStrands(*this, object, m_strands,
                                            [&](std::string& problem) { lookUpArrays(object, problem); });
    }
    void postObject() override { m_strands.clear(); }
    // Hands the strands preObject gathered to the node's modify, read-only:
    // the arrays they name are the object's own, changed in place.
    void engine(zkQuorNode::Range const& range) final { static_cast<Node*>(this)->modify(m_strands, range); }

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

    // The node's own arrays beyond the strands: describes in problem what it
    // finds unusable, which leaves the object unchanged.
    virtual void lookUpArrays(ZK::GeoObject const& object, std::string& problem) {}

    // The processed object's strands, from preObject to postObject.
    ZK::Modifiers::Strands m_strands;
};

// A strand modifier that shapes its strands after the strand system of
// another input (a groom, a guide set): the node's pre takes the system into
// m_system, post releases it with the strands.
template <typename Node>
class zkQuorSystemModifier : public zkQuorStrandModifier<Node>
{
public:
    void post() override
    {
        m_system.reset();
        this->m_strands.clear();
    }

protected:
    // Whether modify has a system and strands to change.
    bool ready(ZK::Modifiers::Strands const& gathered) const { return m_system && gathered.P; }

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
