/*
 * Picks one input by the evaluated selection and makes its data the node's output, all within pre,
 * or reports an error when there is nothing to pass on.
 */
#include "nodes/zkQuorSwitch.h"

#include <string>

#include "framework/zkQuorParameter.h"
#include "framework/zkQuorParameterQuery.h"
#include "framework/zkQuorTypeRegistry.h"

namespace
{

// The node type, declared once.
struct SwitchParameters : ZK::ParameterDeclarations
{
    ZK::DeclaredParameter<int> inputselection = addInt("inputselection", "Input Selection", 0).soft(0.0f, 3.0f);
    ZK::DeclaredParameter<int> numInputs = addInt("numInputs", "Number of Inputs", 2).soft(2.0f, 16.0f);
};

// One constant instance serves all switch nodes, which hand out its address.
ZK::QuorSwitchMutationCallbacks const s_callbacks;

} // namespace

std::shared_ptr<ZK::QuorTypeFactory> zkQuorSwitch::factory = ZK::QuorTypeFactory::create<zkQuorSwitch>();

ZK::NodeDeclaration const& zkQuorSwitch::declaration()
{
    static ZK::NodeDeclaration const declaration{"switch", "Switch", 1, 16, false, {},
                                                ZK::Accepts::Everything, ZK::declared<SwitchParameters>()};
    return declaration;
}

zkQuorSwitch::~zkQuorSwitch() = default;

ZK::MutationCallbacks const* zkQuorSwitch::mutationCallbacks() const
{
    return &s_callbacks;
}

bool zkQuorSwitch::pre()
{
    // Read through the thread's block, which sees the graph's variables.
    zkQuorParameterQuery const* query = getDataBlock()->getParameter("inputselection");
    int const selection = query ? query->asInt() : 0;
    // Selections count from 0: with three inputs 0 to 2 are valid, and 3 or -1 gives null. An
    // input in range that has no data gives null too, and so ends in the same error.
    std::shared_ptr<zkQuorData> const chosen =
        selection >= 0 && static_cast<std::size_t>(selection) < numInputs() ? input(static_cast<unsigned int>(selection))
                                                                             : nullptr;
    if (chosen)
        setOutput(chosen);
    else
        error("No input matches " + std::to_string(selection));
    // False on success as well, as the output is already set.
    return false;
}
