#pragma once

#include <memory>
#include <string>

#include "framework/zkQuorNode.h"
#include "framework/zkQuorNodeDeclaration.h"

// A node whose type is declared once, in Node::declaration(): the node's
// identity, initialize, input counts and names and the geometry it accepts
// all come from there, so that a node class holds only what is its own
// (phases and per-object tables). Node also provides the static `factory`.
template <typename Node>
class zkQuorDeclaredNode : public zkQuorNode
{
public:
    std::string nodeTypeName() const override { return Node::declaration().type; }
    std::string niceName() const override { return Node::declaration().label; }
    int graphNodeType() const override { return Node::declaration().kind; }
    std::shared_ptr<ZK::QuorTypeFactory> getFactory() const override { return Node::factory; }
    void initialize() override { ZK::declareParameters(*this, Node::declaration().parameters); }
    void requires(int& minInputs, int& maxInputs, bool& newStream) const override
    {
        ZK::NodeDeclaration const& declaration = Node::declaration();
        minInputs = declaration.minInputs;
        maxInputs = declaration.maxInputs;
        newStream = declaration.newStream;
    }
    std::string inputName(int index) const override
    {
        auto const& inputs = Node::declaration().inputs;
        if (inputs.empty())
            return zkQuorNode::inputName(index);
        return index >= 0 && static_cast<std::size_t>(index) < inputs.size() ? inputs[static_cast<std::size_t>(index)]
                                                                              : std::string();
    }
    bool accepts(ZK::GeometryType type) const override { return Node::declaration().takes(type); }

protected:
    // The calling thread's reader of the declared parameters.
    ZK::ParameterReader readParameters() { return ZK::ParameterReader(*this, Node::declaration().parameters); }
    // A declared parameter itself, for reads outside the element passes.
    template <typename T>
    std::shared_ptr<zkQuorParameter> parameter(ZK::DeclaredParameter<T> p) const
    {
        return getParameterPtr(Node::declaration().parameters.all()[p.index].key);
    }
};
