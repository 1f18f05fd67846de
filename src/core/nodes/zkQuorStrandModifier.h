#pragma once

#include <string>

#include "framework/zkQuorDeclaredNode.h"
#include "nodes/zkQuorModifierSupport.h"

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
    // The node's own arrays beyond the strands: describes in problem what it
    // finds unusable, which leaves the object unchanged.
    virtual void lookUpArrays(ZK::GeoObject const& object, std::string& problem) {}

    // The processed object's strands, from preObject to postObject.
    ZK::Modifiers::Strands m_strands;
};
