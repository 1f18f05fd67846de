#pragma once

#include <memory>
#include <string>

#include "nodes/zkQuorStrandModifier.h"

class zkQuorStrandSystem;

namespace ZK
{
class QuorTypeFactory;
} // namespace ZK

// Makes fibres follow a guide set (input 1's strand system of type 1). Each
// fibre asks the guide set which guides influence its reference root; for
// every such guide a copy of the fibre runs along the guide, keeping its
// offset from the guide root carried along the guide's bends, twisted about
// the guide and drawn toward it by the guide's attraction profile; the copies
// are blended into the fibre vertex by vertex. Roots never move.
//
//   pre        takes and checks the guide set
//   preObject  fetches the fibre arrays once per object
//   engine     shapes the strands of a range
//   post       releases the guide set
class zkQuorGuide : public zkQuorStrandModifier<zkQuorGuide>
{
public:
    static std::shared_ptr<ZK::QuorTypeFactory> factory;
    static ZK::NodeDeclaration const& declaration();

    zkQuorGuide();
    ~zkQuorGuide() override;

    bool pre() override;
    void post() override;
    void modify(ZK::Modifiers::Strands const& gathered, Range const& range);

private:
    std::shared_ptr<zkQuorStrandSystem> m_guides;
};
