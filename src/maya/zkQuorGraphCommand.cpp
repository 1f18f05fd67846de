/*
 * Runs a Maya scripting command that edits and queries the node graph of one Quor node. doIt()
 * parses the arguments against newSyntax() and hands them to an implementation object that lives
 * for that call, whose exec() picks one action by its flag. The action looks up the target node,
 * its graph and the -node and -param operands as needed, and keeps them for the rest of the call.
 * Graph edits end in forceUpdate(), and queries end in setResult(). Failures are thrown by fail()
 * and become a failure status in exec().
 */
#include "zkQuorGraphCommand.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iostream>
#include <limits>
#include <memory>
#include <sstream>
#include <vector>

#include <Imath/ImathVec.h>

#include <maya/MArgDatabase.h>
#include <maya/MDagPath.h>
#include <maya/MDoubleArray.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MGlobal.h>
#include <maya/MSelectionList.h>
#include <maya/MStringArray.h>

#include "foundation/zkID.h"
#include "foundation/zkLog.h"
#include "foundation/zkString.h"
#include "framework/zkQuorTypeRegistry.h"
#include "framework/zkTypeInfo.h"
#include "framework/zkVectorTypeParser.h"
#include "graph/zkGraphValueText.h"
#include "graph/zkQuorGraph.h"
#include "graph/zkQuorGraphDescription.h"
#include "graph/zkQuorGraphDescriptionUtils.h"
#include "graph/zkQuorGraphMutation.h"
#include "zkQuorMaya.h"
#include "zkQuorMayaUtils.h"
#if defined(QUOR_MAYA_EDITOR)
#include <QList>

#include "zkQuorGraphEditor.h"
#include "zkQuorMayaUIComponents.h"
#endif

namespace ZK
{

using QuorGraphDescriptionUtils::getNameFromElement;

namespace
{

// The message with each "%s" or "%d" replaced by the next value, in order.
std::string format(char const* pattern, std::vector<std::string> const& values)
{
    // Inserted values are not scanned again, so a node whose name contains "%s" is printed as it
    // is. Once the values run out, further placeholders stay in the text unchanged.
    std::string out;
    std::size_t next = 0;
    for (char const* c = pattern; *c; ++c)
    {
        // At the last character c[1] is the terminating zero, so looking one ahead stays inside
        // the string and a lone '%' at the end is copied.
        if (c[0] == '%' && (c[1] == 's' || c[1] == 'd') && next < values.size())
        {
            // The extra step skips the letter after '%'; the loop's own step then moves past it.
            // "input %d" with the value 3 gives "input 3".
            out += values[next++];
            ++c;
        }
        else
            out += *c;
    }
    return out;
}

std::string format(char const* pattern, std::string const& a)
{
    return format(pattern, std::vector<std::string>{a});
}

std::string format(char const* pattern, std::string const& a, std::string const& b)
{
    return format(pattern, std::vector<std::string>{a, b});
}

std::string format(char const* pattern, std::string const& a, int b)
{
    return format(pattern, std::vector<std::string>{a, std::to_string(b)});
}

[[noreturn]] void fail(std::string const& text)
{
    // The exception leaves the running action and is caught in exec(). Because this never returns,
    // callers can use it as their last statement without returning a value.
    throw QuorGraphCommandError(text);
}

bool isSampler(TypeInfo const& type)
{
    return type.kind == TypeInfo::kSampler;
}

// A value a script sets is held to the parameter's rule, as its evaluation
// would hold it: refused here, before it is stored, rather than at every
// evaluation of the graph. An Int parameter also takes only what an int holds.
void refuseValue(ParameterInfo const& info, double value)
{
    // The rule is tested on the float, the form in which the value is used. In the Int test below,
    // -2147483904 is the next float under -2147483648, so the strict comparison still admits the
    // smallest int, while the largest float that passes is 2147483520. Being a negated range, that
    // test also refuses NaN, which fails both comparisons.
    float const narrowed = static_cast<float>(value);
    // A finite double too large for float, such as 1e39, narrows to infinity. When the rule
    // refuses it, the message quotes the number the script gave instead of the infinity; other
    // refusals quote the narrowed value.
    if (!info.rule.keeps(narrowed))
        fail("zkQuorGraph: " + (std::isfinite(value) && !std::isfinite(narrowed)
                                    ? "Parameter \"" + info.name + "\" is " + String::to_string(value) +
                                          "; it must be " + info.rule.requirement()
                                    : valueRefusal(info.name, narrowed, info.rule)));
    // The value is narrowed to float before it is truncated: the float must
    // lie within int (2147483600 narrows to 2147483648, which no int holds).
    if (info.type == kParameterInt && !(narrowed > -2147483904.0f && narrowed < 2147483648.0f))
        fail("zkQuorGraph: Parameter \"" + info.name + "\" is " + String::to_string(value) +
             "; it must be a whole number an int holds");
}

} // namespace

// One call of the command: its operands, found on first use and kept for the call.
class QuorGraphCommandImplementation
{
public:
    // A node of the graph together with a copy of its registered type. An optional lookup that
    // finds nothing returns it default-built, with found false, so found must be tested before
    // node or type is used.
    struct NodeOperand
    {
        bool found = false;
        QuorGraphNodeDescription node;
        TypeInfo type;
    };
    // Two views of one parameter: parameter is the element stored in the graph, with its value and
    // attachment, while info is the declaration from the node's type, with its rule, label and
    // options.
    struct ParameterOperand
    {
        bool found = false;
        QuorGraphParameterDescription parameter;
        ParameterInfo info;
    };

    // Both arguments are kept as references, so they must outlive this object; doIt() ensures that
    // by declaring the parsed arguments before it.
    QuorGraphCommandImplementation(zkQuorGraphCommand& command, MArgDatabase const& arguments)
        : m_command(command), m_arguments(arguments)
    {
    }

    MStatus exec();

private:
    using Action = MStatus (QuorGraphCommandImplementation::*)();

    bool isFlagSet(char const* flag) const { return m_arguments.isFlagSet(flag); }
    std::string getFlagArgumentString(char const* flag, unsigned index) const;
    int getFlagArgumentInt(char const* flag, unsigned index) const;
    float getFlagArgumentFloat(char const* flag, unsigned index) const;
    bool getFlagArgumentBoolean(char const* flag, unsigned index) const;
    Imath::V3f getFlagArgumentVector(char const* flag, unsigned i, unsigned j, unsigned k) const;
    std::vector<ID> getFlagArgumentIDs(char const* flag, unsigned index);

    // These overloads select the host's result type. A std::string and an int need separate forms
    // so that a script receives text or a whole number, and a float is widened to double, which
    // changes no value.
    void setResult(std::string const& value) const { MPxCommand::setResult(MString(value.c_str())); }
    void setResult(int value) const { MPxCommand::setResult(value); }
    void setResult(float value) const { MPxCommand::setResult(static_cast<double>(value)); }
    void setResult(std::vector<std::string> const& values) const;
    void setResult(Imath::V3f const& value) const;

    zkQuorMaya* requireQuorNode();
    std::shared_ptr<zkQuorGraph> requireQuorGraph();
    NodeOperand resolveNodeByName(std::string const& name, bool required);
    NodeOperand requireNodeFlag();
    ParameterOperand requireParameterFlag();
#if defined(QUOR_MAYA_EDITOR)
    // The open graph editor, never made here; null when none is open. It
    // shows the target's graph as it is now when it shows the target.
    QuorGraphEditor* getGraphEditor() const
    {
        zkQuorMayaUIComponents::followCurrentGraphEditorNode();
        return zkQuorMayaUIComponents::getGraphEditor(false);
    }
    // The editor when it shows the target node.
    QuorGraphEditor* editorShowingTarget();
#else
    // Built without the graph editor: there is never an open one.
    void* getGraphEditor() const { return nullptr; }
#endif
    void forceUpdate(bool updateNode);

    // The returned reference stays valid after the temporary shared pointer is gone because
    // m_graph holds the graph until the call ends. As it goes through requireQuorGraph(), a query
    // that starts here still fails properly when no target is given.
    QuorGraphDescription& description() { return requireQuorGraph()->description(); }
    std::string nameOf(ID const& id);
    std::vector<ID> dependentsOf(QuorGraphRefDescription const& slot);

    // Edits
    MStatus createImpl();
    MStatus renameImpl();
    MStatus deleteImpl();
    MStatus connectImpl();
    MStatus disconnectImpl();
    MStatus setRootNodeImpl();
    MStatus setParamValueBoolImpl();
    MStatus setParamValueScalarImpl();
    MStatus setParamValueVectorImpl();
    MStatus setParamValueStringImpl();
    MStatus setParamValueExprImpl();
    MStatus setParamSourceImpl();
    MStatus clearParamSourceImpl();
    MStatus selectImpl();
    MStatus deselectImpl();
    MStatus clearSelectionImpl();
    // Queries
    MStatus nodeTypeImpl();
    MStatus listNodesImpl();
    MStatus listParamsImpl();
    MStatus getRootNodeImpl();
    MStatus paramNiceNameImpl();
    MStatus paramTypeImpl();
    MStatus getParamValueImpl();
    MStatus isParamConstantImpl();
    MStatus getParamSourceNodeImpl();
    MStatus getParamSourceOutputImpl();
    MStatus getSelectionImpl();
    MStatus inputNodeNameImpl();
    MStatus outputNodeCountImpl();
    MStatus outputNodeNameImpl();
    MStatus outputNodeInputImpl();
    MStatus outputParamCountImpl();
    MStatus outputParamNodeImpl();
    MStatus outputParamNameImpl();

    // The dependents of a node's output slot, checked against a target index.
    QuorGraphElementDescription outputTarget(NodeOperand const& node, QuorGraphRefDescription const& slot, int index);
    QuorGraphRefDescription samplerOutput(NodeOperand const& node, int index);
    // The dependent a target-index query names: of output 0 of an ordinary
    // node, or of a sampler's output; invalid for a node of the other kind.
    QuorGraphElementDescription queriedTarget(char const* flag, bool sampler);
    MStatus setValue(std::vector<int> const& accepted, char const* refusal,
                     std::function<void(QuorGraphMutation&, ID const&, std::string const&, ParameterInfo const&)> const& edit);

    zkQuorGraphCommand& m_command;   // the invoking command
    MArgDatabase const& m_arguments;
    // Null until requireQuorNode() finds the target. The host owns the node, so this pointer is
    // only borrowed for the duration of the command.
    zkQuorMaya* m_node = nullptr;
    std::shared_ptr<zkQuorGraph> m_graph;
    // Set only after a lookup has succeeded, as is m_parameterFound, so the cached operand beside
    // each flag is never read half filled.
    bool m_nodeFound = false;
    NodeOperand m_nodeOperand;
    bool m_parameterFound = false;
    ParameterOperand m_parameterOperand;
};

namespace
{

// One flag of the syntax. newSyntax() passes on at most three argument types, so a fourth entry in
// arguments would be dropped without an error.
struct FlagInfo
{
    char const* shortName;
    char const* longName;
    std::vector<MSyntax::MArgType> arguments;
};

// The flags in their registration order.
std::vector<FlagInfo> const& flags()
{
    using A = MSyntax;
    // The long names must match the strings used in exec() and in the argument getters exactly.
    // -node, -param and -type have no action of their own: they only supply operands to the
    // others. The order of the types fixes the argument indexes, so for -connect index 0 is the
    // target's name and index 1 its input.
    static std::vector<FlagInfo> const list = {
        {"-c", "-create", {}},
        {"-r", "-rename", {A::kString}},
        {"-d", "-delete", {}},
        {"-cn", "-connect", {A::kString, A::kLong}},
        {"-dc", "-disconnect", {A::kLong}},
        {"-n", "-node", {A::kString}},
        {"-p", "-param", {A::kString}},
        {"-ls", "-listNodes", {}},
        {"-lsp", "-listParams", {}},
        {"-typ", "-type", {A::kString}},
        {"-nty", "-nodeType", {}},
        {"-sr", "-setRootNode", {A::kString}},
        {"-gr", "-getRootNode", {}},
        {"-pnn", "-paramNiceName", {}},
        {"-pty", "-paramType", {}},
        {"-pvg", "-getParamValue", {}},
        {"-psb", "-setParamValueBoolean", {A::kBoolean}},
        {"-pss", "-setParamValueScalar", {A::kDouble}},
        {"-psv", "-setParamValueVector", {A::kDouble, A::kDouble, A::kDouble}},
        {"-pst", "-setParamValueString", {A::kString}},
        {"-pse", "-setParamValueExpr", {A::kString}},
        {"-pcn", "-isParamConstant", {}},
        {"-pgn", "-getParamSourceNode", {}},
        {"-pgi", "-getParamSourceOutput", {}},
        {"-ps", "-setParamSource", {A::kString, A::kLong}},
        {"-pc", "-clearParamSource", {}},
        {"-es", "-select", {A::kString}},
        {"-ed", "-deselect", {A::kString}},
        {"-eg", "-getSelection", {}},
        {"-ecs", "-clearSelection", {}},
        {"-isn", "-inputNodeName", {A::kLong}},
        {"-onc", "-outputNodeCount", {}},
        {"-onn", "-outputNodeName", {A::kLong}},
        {"-oni", "-outputNodeInput", {A::kLong}},
        {"-opc", "-outputParamCount", {A::kLong}},
        {"-opn", "-outputParamNode", {A::kLong, A::kLong}},
        {"-opm", "-outputParamName", {A::kLong, A::kLong}},
    };
    return list;
}

} // namespace

// The order of this table decides what runs when several action flags are given: -create with
// -rename only creates. An action added to the class needs an entry here and one in flags() before
// a script can reach it.
MStatus QuorGraphCommandImplementation::exec()
{
    using I = QuorGraphCommandImplementation;
    // The actions by their priority: the first set flag runs, alone.
    static std::vector<std::pair<char const*, Action>> const actions = {
        {"-create", &I::createImpl},
        {"-rename", &I::renameImpl},
        {"-delete", &I::deleteImpl},
        {"-connect", &I::connectImpl},
        {"-disconnect", &I::disconnectImpl},
        {"-nodeType", &I::nodeTypeImpl},
        {"-listNodes", &I::listNodesImpl},
        {"-listParams", &I::listParamsImpl},
        {"-setRootNode", &I::setRootNodeImpl},
        {"-getRootNode", &I::getRootNodeImpl},
        {"-paramNiceName", &I::paramNiceNameImpl},
        {"-paramType", &I::paramTypeImpl},
        {"-getParamValue", &I::getParamValueImpl},
        {"-setParamValueBoolean", &I::setParamValueBoolImpl},
        {"-setParamValueScalar", &I::setParamValueScalarImpl},
        {"-setParamValueVector", &I::setParamValueVectorImpl},
        {"-setParamValueString", &I::setParamValueStringImpl},
        {"-setParamValueExpr", &I::setParamValueExprImpl},
        {"-isParamConstant", &I::isParamConstantImpl},
        {"-getParamSourceNode", &I::getParamSourceNodeImpl},
        {"-getParamSourceOutput", &I::getParamSourceOutputImpl},
        {"-setParamSource", &I::setParamSourceImpl},
        {"-clearParamSource", &I::clearParamSourceImpl},
        {"-select", &I::selectImpl},
        {"-deselect", &I::deselectImpl},
        {"-getSelection", &I::getSelectionImpl},
        {"-clearSelection", &I::clearSelectionImpl},
        {"-inputNodeName", &I::inputNodeNameImpl},
        {"-outputNodeCount", &I::outputNodeCountImpl},
        {"-outputNodeName", &I::outputNodeNameImpl},
        {"-outputNodeInput", &I::outputNodeInputImpl},
        {"-outputParamCount", &I::outputParamCountImpl},
        {"-outputParamNode", &I::outputParamNodeImpl},
        {"-outputParamName", &I::outputParamNameImpl},
    };
    for (auto const& action : actions)
    {
        if (!isFlagSet(action.first))
            continue;
        // The try block surrounds the whole action, including the operand lookups it makes, so any
        // refusal on the way ends up here and not in the host.
        try
        {
            return (this->*action.second)();
        }
        catch (QuorGraphCommandError const& error)
        {
            // The logger writes the line (head, "ERROR ", text) to standard
            // error and the log file; the host shows the text under its own
            // error head, as it shows every error of the plug-in.
            if (error.report)
                QuorMayaUtils::logError(error.what());
            // The status is a failure even when error.report is false; that field only decides
            // whether the text is logged.
            return MStatus::kFailure;
        }
        catch (std::exception const& error)
        {
            // Nothing else may escape into the host.
            ZK_LOG_ERROR(std::string("zkQuorGraph: ") + error.what());
            // The log line above is written in every mode, but the host's error display is used
            // only in an interactive session.
            if (MGlobal::mayaState() == MGlobal::kInteractive)
                MGlobal::displayError(MString((std::string("zkQuorGraph: ") + error.what()).c_str()));
            return MStatus::kFailure;
        }
    }
    // Reached when no action flag is set, for example with -node alone: the command then succeeds
    // without a result and does not even look for a target.
    return MStatus::kSuccess;
}

// ---------------------------------------------------------------------------
// Arguments and results

std::string QuorGraphCommandImplementation::getFlagArgumentString(char const* flag, unsigned index) const
{
    MString value;
    // An absent flag reads as empty text, so callers that must tell "absent" from "empty" test
    // isFlagSet() themselves, as createImpl() does for -type.
    if (!isFlagSet(flag))
        return std::string();
    m_arguments.getFlagArgument(flag, index, value);
    return value.str();
}

int QuorGraphCommandImplementation::getFlagArgumentInt(char const* flag, unsigned index) const
{
    // The starting value doubles as the answer for a flag that is not set; the float and boolean
    // getters below do the same with 0 and false.
    int value = 0;
    if (isFlagSet(flag))
        m_arguments.getFlagArgument(flag, index, value);
    return value;
}

float QuorGraphCommandImplementation::getFlagArgumentFloat(char const* flag, unsigned index) const
{
    // The syntax declares scalar arguments as doubles, so the value is read as one and narrowed
    // afterwards. setParamValueScalarImpl() bypasses this getter because it needs the number
    // before narrowing.
    double value = 0.0;
    if (isFlagSet(flag))
        m_arguments.getFlagArgument(flag, index, value);
    return static_cast<float>(value);
}

bool QuorGraphCommandImplementation::getFlagArgumentBoolean(char const* flag, unsigned index) const
{
    bool value = false;
    if (isFlagSet(flag))
        m_arguments.getFlagArgument(flag, index, value);
    return value;
}

Imath::V3f QuorGraphCommandImplementation::getFlagArgumentVector(char const* flag, unsigned i, unsigned j,
                                                                 unsigned k) const
{
    if (!isFlagSet(flag))
        return Imath::V3f(0.0f);
    // The three indexes are positions among the flag's own arguments; -setParamValueVector uses 0,
    // 1 and 2 for x, y and z.
    return Imath::V3f(getFlagArgumentFloat(flag, i), getFlagArgumentFloat(flag, j), getFlagArgumentFloat(flag, k));
}

// Turns a comma-separated list of node names into IDs in the order given, so "a,b" yields two. The
// first unknown name throws, so a caller never acts on part of a list. Pieces are looked up as
// they were split, with no trimming of spaces here.
std::vector<ID> QuorGraphCommandImplementation::getFlagArgumentIDs(char const* flag, unsigned index)
{
    // Asked for before the list is split, so that a missing target is reported even when there is
    // no name to look up.
    requireQuorGraph();
    MStringArray pieces;
    MString(getFlagArgumentString(flag, index).c_str()).split(',', pieces);
    std::vector<ID> ids;
    for (unsigned i = 0; i < pieces.length(); ++i)
        ids.push_back(resolveNodeByName(pieces[i].str(), true).node.id());
    return ids;
}

void QuorGraphCommandImplementation::setResult(std::vector<std::string> const& values) const
{
    // An empty list still sets a result, an empty string array, so a script always gets an array
    // back from the list queries.
    MStringArray array;
    for (std::string const& value : values)
        array.append(MString(value.c_str()));
    MPxCommand::setResult(array);
}

void QuorGraphCommandImplementation::setResult(Imath::V3f const& value) const
{
    MDoubleArray array;
    // Color and point parameters come back in this form too: three numbers in the order x, y, z.
    for (int i = 0; i < 3; ++i)
        array.append(static_cast<double>(value[i]));
    MPxCommand::setResult(array);
}

// ---------------------------------------------------------------------------
// Operands

zkQuorMaya* QuorGraphCommandImplementation::requireQuorNode()
{
    // Later calls return the node found first, so one command cannot change its target halfway
    // through.
    if (m_node)
        return m_node;
    MSelectionList objects;
    m_arguments.getObjects(objects);
    for (unsigned i = 0; i < objects.length(); ++i)
    {
        MDagPath path;
        // Objects without a DAG path, such as plain dependency nodes, are passed over instead of
        // failing the command.
        if (objects.getDagPath(i, path) != MStatus::kSuccess)
            continue;
        // Lets a script name or select the transform above a Quor shape. The type test that
        // follows decides whether what was reached is a Quor node, so the path may lead to
        // anything at this point.
        path.extendToShape();
        MFnDependencyNode const node(path.node());
        if (node.typeId() == zkQuorMaya::id)
        {
            // The cast relies on the type ID test just above: userNode() returns the base class,
            // and only a node with this ID is taken to be a zkQuorMaya.
            m_node = static_cast<zkQuorMaya*>(node.userNode());
            if (m_node)
                return m_node;
        }
    }
    fail("zkQuorGraph: no Quor node specified");
}

std::shared_ptr<zkQuorGraph> QuorGraphCommandImplementation::requireQuorGraph()
{
    // Holding the pointer makes the later steps of the call, such as the edit and the refresh
    // after it, work on the same graph object.
    if (m_graph)
        return m_graph;
    m_graph = requireQuorNode()->getGraph(false);
    if (!m_graph)
        fail("zkQuorGraph: Error retrieving graph!");
    return m_graph;
}

QuorGraphCommandImplementation::NodeOperand QuorGraphCommandImplementation::resolveNodeByName(std::string const& name,
                                                                                              bool required)
{
    // Two kinds of miss are kept apart. An absent name fails only when required is true and
    // otherwise returns an operand with found false. A node that exists but has an unregistered
    // type fails in either case, so an optional lookup can throw too.
    QuorGraphNodeDescription const node = description().items().getNodeByName(name, true);
    if (!node.valid())
    {
        if (required)
            fail(format("zkQuorGraph: the current graph doesn't have a node named %s", name));
        return NodeOperand();
    }
    TypeInfo const* type = zkQuorTypeRegistry::global()->getTypeInfo(node.type());
    if (!type)
        fail(format("zkQuorGraph: node %s has unknown type %s", node.name(), node.type()));
    // The type is copied out of the registry, so the operand does not depend on the registry's
    // pointer afterwards.
    return NodeOperand{true, node, *type};
}

QuorGraphCommandImplementation::NodeOperand QuorGraphCommandImplementation::requireNodeFlag()
{
    if (m_nodeFound)
        return m_nodeOperand;
    // The target is checked before the flag, so a command lacking both hears about the missing
    // Quor node first.
    requireQuorGraph();
    if (!isFlagSet("-node"))
        fail("zkQuorGraph: Node not specified (use -node flag)");
    // The lookup throws for an unknown name, and the line marking the operand as found is then
    // never reached.
    m_nodeOperand = resolveNodeByName(getFlagArgumentString("-node", 0), true);
    m_nodeFound = true;
    return m_nodeOperand;
}

QuorGraphCommandImplementation::ParameterOperand QuorGraphCommandImplementation::requireParameterFlag()
{
    if (m_parameterFound)
        return m_parameterOperand;
    // Tested before the node is resolved: with both -param and -node missing, the message is about
    // the parameter.
    if (!isFlagSet("-param"))
        fail("zkQuorGraph: Parameter not specified (use -param flag)");
    NodeOperand const node = requireNodeFlag();
    std::string const name = getFlagArgumentString("-param", 0);
    ParameterInfo info;
    // Finds the declaration by exact name. A miss is not an error at this point and leaves info
    // default-built, because whether the parameter exists is decided by the graph's own element
    // below.
    for (ParameterInfo const& candidate : node.type.parameters)
        if (candidate.name == name)
        {
            info = candidate;
            break;
        }
    QuorGraphParameterDescription const parameter = node.node.asParameters().getParameter(name);
    if (!parameter.valid())
        fail(format("zkQuorGraph: %s doesn't have a parameter named %s", node.node.name(), name));
    m_parameterOperand = ParameterOperand{true, parameter, info};
    m_parameterFound = true;
    return m_parameterOperand;
}

// Brings everything up to date after an edit, and so must come after the mutation. The graph is
// refreshed first, then the Maya node is told, and the editor, in builds that have one, comes
// last.
void QuorGraphCommandImplementation::forceUpdate(bool updateNode)
{
    zkQuorMaya* node = requireQuorNode();
    requireQuorGraph()->refresh();
    if (updateNode)
        node->forceUpdate();
#if defined(QUOR_MAYA_EDITOR)
    // Binding the bound node again changes nothing; an editor bound to a
    // node that went away shows the empty context again.
    zkQuorMayaUIComponents::setCurrentGraphEditorNode(zkQuorMayaUIComponents::getCurrentGraphEditorNode());
#endif
}

#if defined(QUOR_MAYA_EDITOR)
QuorGraphEditor* QuorGraphCommandImplementation::editorShowingTarget()
{
    // The target is resolved before the editor is asked for, so a call without a Quor node fails
    // here even when no editor is open.
    zkQuorMaya* node = requireQuorNode();
    // getGraphEditor() first makes the editor follow the current node, so the current node may
    // only be read for the comparison after this call. An editor open on a different node counts
    // as none, which keeps an edit from landing in another graph.
    QuorGraphEditor* editor = getGraphEditor();
    return editor && zkQuorMayaUIComponents::getCurrentGraphEditorNode() == node->thisMObject() ? editor : nullptr;
}
#endif

std::string QuorGraphCommandImplementation::nameOf(ID const& id)
{
    // A nil ID stands for "no node" and gives an empty name without a lookup; getRootNodeImpl()
    // relies on this for a graph without a root.
    if (id.isNil())
        return std::string();
    return description().items().getNode(id, true).name();
}

std::vector<ID> QuorGraphCommandImplementation::dependentsOf(QuorGraphRefDescription const& slot)
{
    // The lookup runs backwards, from an output slot to the elements that refer to it. For an
    // ordinary node those are read as inputs of other nodes, for a sampler as parameters.
    return description().items().getDependentElements(slot.id());
}

// ---------------------------------------------------------------------------
// Edits

namespace
{
// A node made without the editor stands below the elements the editor
// places, so that it covers none of them (the editor would show it on top
// of the node at the origin, hiding that one's title). A description that
// places nothing is left so: the editor lays it out when it opens it.
void placeBelowTheOthers(QuorGraphContainerDescription const& items, ID const& id)
{
    // More than a node's height below the lowest placed element.
    constexpr float kBelow = 120.0f;
    // Needed because 0 is a real coordinate: the first positioned element sets left and lowest
    // outright. Starting from 0 instead would be wrong for a graph placed wholly at negative y.
    bool placed = false;
    float left = 0.0f;
    float lowest = 0.0f;
    pugi::xml_node created;
    // Walks the children of the items element directly, so each element that carries a position
    // counts, whatever its kind.
    for (pugi::xml_node child = items.handle().first_child(); child; child = child.next_sibling())
    {
        QuorGraphElementDescription const element(child);
        // The new node is only remembered. Measuring it as well would let a position it already
        // had push it below itself.
        if (element.id() == id)
        {
            created = child;
            continue;
        }
        QuorGraphMetadataDescription const metadata = element.asMetadata();
        if (!metadata.hasMetadata(GUIMetadata::GraphPosition::key()))
            continue;
        Imath::V3f const at = metadata.getMetadata<Imath::V3f>(GUIMetadata::GraphPosition::key(), Imath::V3f(0.0f));
        // A stored position that is infinite or not a number is ignored, since it would otherwise
        // spread into the new node's coordinates.
        if (!std::isfinite(at.x) || !std::isfinite(at.y))
            continue;
        left = placed ? std::min(left, at.x) : at.x;
        // Larger y is lower on the canvas, hence max. With elements at (100, 50) and (-40, 300),
        // left is -40 and lowest is 300, so the new node goes to (-40, 420).
        lowest = placed ? std::max(lowest, at.y) : at.y;
        placed = true;
    }
    // Both conditions matter: without a placed element there is nothing to stand below, and
    // without the created element there is nothing to move.
    if (placed && created)
        QuorGraphElementDescription(created).asMetadata().setMetadata<Imath::V3f>(
            GUIMetadata::GraphPosition::key(), Imath::V3f(left, lowest + kBelow, 0.0f));
}
} // namespace

MStatus QuorGraphCommandImplementation::createImpl()
{
    // Nothing is changed until the flag, the target and the type have been checked, so a refused
    // call leaves the graph without a new node.
    if (!isFlagSet("-type"))
        fail("zkQuorGraph: creating a node requires the -type flag");
    requireQuorNode();
    std::shared_ptr<zkQuorGraph> const graph = requireQuorGraph();
    std::string const type = getFlagArgumentString("-type", 0);
    // This is the name asked for. The result is read back from the graph after creation, so a
    // script should use the returned name and not assume the type's name.
    std::string const planned = graph->description().newName(type);
#if defined(QUOR_MAYA_EDITOR)
    QuorGraphEditor* editor = editorShowingTarget();
#endif
    // An unknown type is refused here with its own message, before either the editor or the
    // mutation is asked to make a node.
    if (!zkQuorTypeRegistry::global()->getTypeInfo(type))
        fail(format("zkQuorGraph: unknown node type %s", type));
#if defined(QUOR_MAYA_EDITOR)
    // The editor places the node and records its creation for its undo.
    ID const id = editor ? editor->createNode(planned, type,
                                              QuorGraphEditor::CreateOptions{editor->autoConnectNodes(), 0,
                                                                             QPointF(0.0, 0.0)})
                         : graph->mutation().createNode(planned, type, ID());
#else
    ID const id = graph->mutation().createNode(planned, type, ID());
#endif
    // A nil ID and an element without a name both end as an empty string, so one test below
    // catches both forms of a failed creation.
    std::string const name =
        id.isNil() ? std::string() : getNameFromElement(graph->description().items().getElement(id, true));
    if (name.empty())
        fail(format("zkQuorGraph: there was an error trying to create node %s of type %s", planned, type));
#if defined(QUOR_MAYA_EDITOR)
    bool const placedByEditor = editor != nullptr;
#else
    bool const placedByEditor = false;
#endif
    // Only a node made through the mutation needs a place. This runs before forceUpdate(), so the
    // refresh already sees the final position.
    if (!placedByEditor)
        placeBelowTheOthers(graph->description().items(), id);
    setResult(name);
    forceUpdate(true);
    return MStatus::kSuccess;
}

MStatus QuorGraphCommandImplementation::renameImpl()
{
    std::shared_ptr<zkQuorGraph> const graph = requireQuorGraph();
    NodeOperand const node = requireNodeFlag();
    std::string const name = getFlagArgumentString("-rename", 0);
    // Refused before the lookup, because an empty name would otherwise be treated as merely
    // unused.
    if (name.empty())
        fail("zkQuorGraph: name cannot be empty");
    // The lookup covers the whole graph, including the node being renamed, so giving a node the
    // name it already has is refused as well.
    if (resolveNodeByName(name, false).found)
        fail(format("zkQuorGraph: the current graph already has a node named %s", name));
    graph->mutation().renameNode(node.node.id(), name);
    forceUpdate(true);
    return MStatus::kSuccess;
}

MStatus QuorGraphCommandImplementation::deleteImpl()
{
    std::shared_ptr<zkQuorGraph> const graph = requireQuorGraph();
    NodeOperand const node = requireNodeFlag();
    // The cached operand describes a node that is gone after this line, so nothing later in the
    // call may read it; forceUpdate() uses only the target and its graph.
    graph->mutation().deleteNode(node.node.id());
    forceUpdate(true);
    return MStatus::kSuccess;
}

// Links output 0 of the -node operand to a numbered input of another node: "-node a -connect b 2"
// makes a feed input 2 of b. Samplers are refused at both ends, as their outputs feed parameters
// through -setParamSource.
MStatus QuorGraphCommandImplementation::connectImpl()
{
    std::shared_ptr<zkQuorGraph> const graph = requireQuorGraph();
    NodeOperand const upstream = requireNodeFlag();
    if (isSampler(upstream.type))
        fail(format("zkQuorGraph: the node %s is not connectable using -connect because it is a sampler node",
                    upstream.node.name()));
    std::string const targetName = getFlagArgumentString("-connect", 0);
    int const input = getFlagArgumentInt("-connect", 1);
    NodeOperand const target = resolveNodeByName(targetName, true);
    if (isSampler(target.type))
        fail(format("zkQuorGraph: the node %s is not a valid target to -connect because it is a sampler node",
                    target.node.name()));
    QuorGraphRefDescription const from = upstream.node.asIO().outputRef(0);
    QuorGraphRefDescription const to = target.node.asIO().inputRef(input);
    // The index comes straight from the script, so the slot is tested before its ID is used; a
    // number the target lacks is reported together with the target's name.
    if (!to.valid())
        fail(format("zkQuorGraph: the node %s does not have an input %d", target.node.name(), input));
    graph->mutation().connect(from.id(), to.id());
    forceUpdate(true);
    return MStatus::kSuccess;
}

MStatus QuorGraphCommandImplementation::disconnectImpl()
{
    std::shared_ptr<zkQuorGraph> const graph = requireQuorGraph();
    NodeOperand const node = requireNodeFlag();
    if (isSampler(node.type))
        fail(format("zkQuorGraph: the node %s is not disconnectable using -disconnect because it is a sampler node",
                    node.node.name()));
    // A link is cut from its receiving end: the ID passed on is that of the input slot, not that
    // of the node feeding it. An input the node lacks leads to a default ID and not to a message
    // from this method.
    QuorGraphRefDescription const slot = node.node.asIO().inputRef(getFlagArgumentInt("-disconnect", 0));
    // Like every other edit, the node then evaluates the changed graph.
    graph->mutation().disconnect(slot.valid() ? slot.id() : ID());
    forceUpdate(true);
    return MStatus::kSuccess;
}

MStatus QuorGraphCommandImplementation::setRootNodeImpl()
{
    std::shared_ptr<zkQuorGraph> const graph = requireQuorGraph();
    // The node is named by the flag's own argument, so -node is not needed here and is ignored if
    // given.
    std::string const name = getFlagArgumentString("-setRootNode", 0);
    NodeOperand const node = resolveNodeByName(name, true);
    // The root must be an ordinary node. The test comes before the mutation, so the former root
    // stays in place when a sampler is refused.
    if (isSampler(node.type))
        fail(format("zkQuorGraph: node %s cannot be set as root because it is a sampler node", name));
    graph->mutation().setRootNode(node.node.id());
    forceUpdate(true);
    return MStatus::kSuccess;
}

// The common path of the value setters: it resolves the operands, checks the parameter's type
// against accepted, stores through edit and updates. The refusal text must hold one "%s", which
// receives the parameter's name. An edit that throws before storing leaves the graph as it was,
// and the update is skipped.
MStatus QuorGraphCommandImplementation::setValue(
    std::vector<int> const& accepted, char const* refusal,
    std::function<void(QuorGraphMutation&, ID const&, std::string const&, ParameterInfo const&)> const& edit)
{
    NodeOperand const node = requireNodeFlag();
    ParameterOperand const parameter = requireParameterFlag();
    std::shared_ptr<zkQuorGraph> const graph = requireQuorGraph();
    if (std::find(accepted.begin(), accepted.end(), static_cast<int>(parameter.info.type)) == accepted.end())
        fail(format(refusal, parameter.info.name));
    edit(graph->mutation(), node.node.id(), parameter.info.name, parameter.info);
    forceUpdate(true);
    return MStatus::kSuccess;
}

MStatus QuorGraphCommandImplementation::setParamValueBoolImpl()
{
    bool const value = getFlagArgumentBoolean("-setParamValueBoolean", 0);
    return setValue({kParameterBoolean}, "zkQuorGraph: %s is not a boolean parameter",
                    [&](QuorGraphMutation& m, ID const& id, std::string const& name, ParameterInfo const&) {
                        // Stored as a word, which getParamValueImpl() reads back as 1 for "true"
                        // and 0 for "false".
                        m.setParameter(id, name, std::string(value ? "true" : "false"));
                    });
}

MStatus QuorGraphCommandImplementation::setParamValueScalarImpl()
{
    // Read as a double so that refuseValue() sees the number as the script gave it and can quote
    // it when it does not fit a float.
    double given = 0.0;
    if (isFlagSet("-setParamValueScalar"))
        m_arguments.getFlagArgument("-setParamValueScalar", 0, given);
    float const value = static_cast<float>(given);
    return setValue({kParameterInt, kParameterFloat}, "zkQuorGraph: %s is not a scalar parameter",
                    [&](QuorGraphMutation& m, ID const& id, std::string const& name, ParameterInfo const& info) {
                        // Must stay ahead of the cast to int below: converting a float outside the
                        // range of int is undefined in C++, and this call is what rules that out.
                        refuseValue(info, given);
                        // An Int parameter drops the fraction toward zero: 2.7 is stored as 2 and
                        // -2.7 as -2. The text then holds no decimals, ready for readInt() in
                        // getParamValueImpl().
                        if (info.type == kParameterInt)
                            m.setParameter(id, name, String::to_string(static_cast<int>(value)));
                        else
                            m.setParameter(id, name, String::to_string(value));
                    });
}

MStatus QuorGraphCommandImplementation::setParamValueVectorImpl()
{
    Imath::V3f const value = getFlagArgumentVector("-setParamValueVector", 0, 1, 2);
    return setValue({kParameterVector, kParameterColor, kParameterPoint}, "zkQuorGraph: %s is not a vector parameter",
                    [&](QuorGraphMutation& m, ID const& id, std::string const& name, ParameterInfo const& info) {
                        // The rule judges all three components together, and a refusal throws
                        // before anything is stored, so a vector is never set in part.
                        if (!info.rule.keeps(value))
                            fail("zkQuorGraph: " + valueRefusal(info.name, value, info.rule));
                        // Each component keeps its digits: a value set is the value read back.
                        m.setParameter(id, name,
                                       "[" + String::to_string(value.x) + ", " + String::to_string(value.y) + ", " +
                                           String::to_string(value.z) + "]");
                    });
}

MStatus QuorGraphCommandImplementation::setParamValueStringImpl()
{
    std::string const value = getFlagArgumentString("-setParamValueString", 0);
    return setValue({kParameterString}, "zkQuorGraph: %s is not a string parameter",
                    [&](QuorGraphMutation& m, ID const& id, std::string const& name, ParameterInfo const&) {
                        // The text goes in as it is, with no rule check, and -getParamValue later
                        // returns it without evaluation, even if it looks like a number.
                        m.setParameter(id, name, value);
                    });
}

MStatus QuorGraphCommandImplementation::setParamValueExprImpl()
{
    std::string const value = getFlagArgumentString("-setParamValueExpr", 0);
    // Int, Boolean and String parameters are left out, so they cannot be given an expression
    // through this flag. The text is stored unevaluated; getParamValueImpl() decides later whether
    // it is constant.
    return setValue({kParameterFloat, kParameterVector, kParameterColor, kParameterPoint},
                    "zkQuorGraph: %s is not a float, vector, point or color (expression based) parameter",
                    [&](QuorGraphMutation& m, ID const& id, std::string const& name, ParameterInfo const&) {
                        m.setParameter(id, name, value);
                    });
}

MStatus QuorGraphCommandImplementation::setParamSourceImpl()
{
    // The -node and -param operands name the receiving parameter, while the flag's own arguments
    // name the source: "-node a -param width -setParamSource s 1" feeds output 1 of sampler s into
    // width of a.
    ParameterOperand const parameter = requireParameterFlag();
    std::shared_ptr<zkQuorGraph> const graph = requireQuorGraph();
    std::string const name = getFlagArgumentString("-setParamSource", 0);
    int const output = getFlagArgumentInt("-setParamSource", 1);
    NodeOperand const sampler = resolveNodeByName(name, true);
    // The reverse of the test in connectImpl(): here only a sampler is accepted, as an ordinary
    // node's output leads to node inputs.
    if (!isSampler(sampler.type))
        fail(format("zkQuorGraph: the node %s is not a valid parameter source because it is not a sampler node",
                    sampler.node.name()));
    QuorGraphRefDescription const out = sampler.node.asIO().outputRef(output);
    if (!out.valid())
        fail(format("zkQuorGraph: the node %s does not have an output %d", sampler.node.name(), output));
    // The parameter's own ID takes the place that an input slot has in connectImpl(), so the same
    // mutation makes both kinds of link.
    graph->mutation().connect(out.id(), parameter.parameter.id());
    forceUpdate(true);
    return MStatus::kSuccess;
}

MStatus QuorGraphCommandImplementation::clearParamSourceImpl()
{
    ParameterOperand const parameter = requireParameterFlag();
    // As with an input, the receiving end names the link to cut, so the script need not know which
    // sampler is attached.
    requireQuorGraph()->mutation().disconnect(parameter.parameter.id());
    forceUpdate(true);
    return MStatus::kSuccess;
}

// The selection actions drive the open editor. The nodes they name must be
// nodes of the target's graph, editor or not, so that a script naming a node
// that is not there hears of it; -clearSelection names none and needs no
// target, but one named that does not exist fails it.
#if defined(QUOR_MAYA_EDITOR)
namespace
{
// The editor's selection calls take a QList, while the command works with std::vector; the order
// is kept.
QList<ID> toList(std::vector<ID> const& ids)
{
    QList<ID> list;
    for (ID const& id : ids)
        list.append(id);
    return list;
}
} // namespace
#endif

MStatus QuorGraphCommandImplementation::selectImpl()
{
    std::vector<ID> const ids = getFlagArgumentIDs("-select", 0);
#if defined(QUOR_MAYA_EDITOR)
    // With no editor open the action still succeeds and selects nothing, so scripts also run in a
    // session without the window.
    if (QuorGraphEditor* editor = getGraphEditor())
        editor->selectItems(toList(ids));
#endif
    return MStatus::kSuccess;
}

MStatus QuorGraphCommandImplementation::deselectImpl()
{
    std::vector<ID> const ids = getFlagArgumentIDs("-deselect", 0);
#if defined(QUOR_MAYA_EDITOR)
    // Names are resolved as for -select, so a bad name in the list throws before the editor drops
    // anything from its selection.
    if (QuorGraphEditor* editor = getGraphEditor())
        editor->deselectItems(toList(ids));
#endif
    return MStatus::kSuccess;
}

MStatus QuorGraphCommandImplementation::clearSelectionImpl()
{
    MSelectionList objects;
    // Only the status matters here, and the list itself is not used. An empty list is no failure,
    // which is why this action works without a target.
    if (m_arguments.getObjects(objects) != MStatus::kSuccess)
        fail("zkQuorGraph: no Quor node specified");
#if defined(QUOR_MAYA_EDITOR)
    if (QuorGraphEditor* editor = getGraphEditor())
        editor->clearSelection();
#endif
    return MStatus::kSuccess;
}

// ---------------------------------------------------------------------------
// Queries

MStatus QuorGraphCommandImplementation::nodeTypeImpl()
{
    setResult(requireNodeFlag().type.typeName);
    return MStatus::kSuccess;
}

MStatus QuorGraphCommandImplementation::listNodesImpl()
{
    QuorGraphContainerDescription const items = description().items();
    // Here -type is an optional filter, whereas -create requires it. Without it the nodes of all
    // types are listed.
    std::vector<ID> const ids = isFlagSet("-type") ? items.listNodesOfType(getFlagArgumentString("-type", 0), true)
                                                   : items.listNodes(true);
    std::vector<std::string> names;
    for (ID const& id : ids)
        names.push_back(items.getNode(id, true).name());
    setResult(names);
    return MStatus::kSuccess;
}

MStatus QuorGraphCommandImplementation::listParamsImpl()
{
    std::vector<std::string> names;
    // The loop binds to a member of the returned operand, which keeps that temporary alive until
    // the loop ends. Hidden parameters are left out of the list only: requireParameterFlag() does
    // not test for them, so -param still reaches one by name.
    for (ParameterInfo const& info : requireNodeFlag().type.parameters)
        if (!info.hidden)
            names.push_back(info.name);
    setResult(names);
    return MStatus::kSuccess;
}

MStatus QuorGraphCommandImplementation::getRootNodeImpl()
{
    // The root is kept as the text of an ID among the graph's globals. Empty text, "-" and text
    // that reads as a nil ID all mean that there is no root, and each gives an empty name as the
    // result instead of an error.
    std::string const text = description().globals().getMetadata<std::string>("root", std::string());
    ID root;
    if (!text.empty() && text != "-")
    {
        ID const read(text);
        if (!read.isNil())
            root = read;
    }
    setResult(nameOf(root));
    return MStatus::kSuccess;
}

MStatus QuorGraphCommandImplementation::paramNiceNameImpl()
{
    // The label comes from the type's declaration and is meant for display; the other flags take
    // the parameter's name, not this text.
    setResult(requireParameterFlag().info.label);
    return MStatus::kSuccess;
}

MStatus QuorGraphCommandImplementation::paramTypeImpl()
{
    ParameterInfo const info = requireParameterFlag().info;
    char const* word = "unknown";
    switch (info.type)
    {
    // An enumeration is stored as an Int parameter, so only its list of options tells the two
    // apart.
    case kParameterInt: word = info.enumOptions.empty() ? "int" : "enum"; break;
    case kParameterBoolean: word = "boolean"; break;
    case kParameterFloat: word = "float"; break;
    case kParameterString: word = "string"; break;
    case kParameterVector: word = "vector"; break;
    case kParameterColor: word = "color"; break;
    case kParameterPoint: word = "point"; break;
    // A type outside the list keeps the word "unknown" and the query succeeds, while
    // getParamValueImpl() fails for the same parameter.
    default: break;
    }
    setResult(std::string(word));
    return MStatus::kSuccess;
}

MStatus QuorGraphCommandImplementation::getParamValueImpl()
{
    ParameterOperand const parameter = requireParameterFlag();
    std::string const text = parameter.parameter.getValue<std::string>(std::string());
    // A constant expression answers its value (so "2*3" gives 6); anything
    // that varies answers its text.
    Imath::V3f constant(0.0f);
    // Worked out once for all types, but only the float and vector kinds use it; the others read
    // the text directly.
    bool const isConstant = GraphValueText::constantValue(text, constant);
    switch (parameter.info.type)
    {
    case kParameterInt: setResult(GraphValueText::readInt(text.c_str())); break;
    // Answered as a whole number, since scripts test 1 and 0. Only "true" and "1" count as set, so
    // any other text, empty included, gives 0.
    case kParameterBoolean: setResult(text == "true" || text == "1" ? 1 : 0); break;
    case kParameterFloat:
        // The result type depends on the stored text: a number for a constant, a string for an
        // expression that varies. Scripts can ask -isParamConstant first to know which one to
        // expect.
        if (isConstant)
            setResult(constant.x);
        else
            setResult(text);
        break;
    case kParameterString: setResult(text); break;
    case kParameterVector:
    case kParameterColor:
    case kParameterPoint:
        // A constant gives an array of three numbers; otherwise the whole expression comes back as
        // one string, not split into components.
        if (isConstant)
            setResult(constant);
        else
            setResult(text);
        break;
    default: fail(format("zkQuorGraph: parameter %s has unknown type", parameter.info.name));
    }
    return MStatus::kSuccess;
}

MStatus QuorGraphCommandImplementation::isParamConstantImpl()
{
    std::string const text = requireParameterFlag().parameter.getValue<std::string>(std::string());
    // Judged by the stored text alone; whether a sampler is attached is not looked at here and
    // must be asked with -getParamSourceNode.
    setResult(GraphValueText::isConstantExpression(text) ? 1 : 0);
    return MStatus::kSuccess;
}

MStatus QuorGraphCommandImplementation::getParamSourceNodeImpl()
{
    ParameterOperand const parameter = requireParameterFlag();
    requireQuorGraph();
    // A parameter without a source is an ordinary case, answered with an empty name and not an
    // error.
    if (!parameter.parameter.hasAttachment())
    {
        setResult(std::string());
        return MStatus::kSuccess;
    }
    // The attachment leads to an output slot, and the owner of that slot is the sampler whose name
    // is wanted. An attachment that no longer resolves also gives an empty name.
    QuorGraphElementDescription const source = description().resolveRefs(parameter.parameter.attachmentID());
    setResult(source.valid() ? getNameFromElement(source.owner()) : std::string());
    return MStatus::kSuccess;
}

MStatus QuorGraphCommandImplementation::getParamSourceOutputImpl()
{
    ParameterOperand const parameter = requireParameterFlag();
    requireQuorGraph();
    if (!parameter.parameter.hasAttachment())
    {
        // 0 is also the index of a first output, so a script tells an unattached parameter by the
        // empty name from -getParamSourceNode. An attachment that does not resolve gives -1
        // instead.
        setResult(0);
        return MStatus::kSuccess;
    }
    QuorGraphElementDescription const source = description().resolveRefs(parameter.parameter.attachmentID());
    setResult(source.valid() ? source.asRef().ioIndex() : -1);
    return MStatus::kSuccess;
}

MStatus QuorGraphCommandImplementation::getSelectionImpl()
{
    // Declared with auto because the type differs between builds: a QuorGraphEditor pointer with
    // the editor, a null void pointer without it.
    auto* editor = getGraphEditor();
    // Called for its check alone, so that a missing target fails the query even when there is no
    // editor and the answer would be an empty list.
    requireQuorGraph();
    std::vector<std::string> names;
#if defined(QUOR_MAYA_EDITOR)
    if (editor)
        for (ID const& id : editor->selectedItems())
        {
            // The editor's IDs are looked up in the target's graph, and those that yield no name
            // there are left out, so the list can be shorter than the selection.
            std::string const name = getNameFromElement(description().items().getElement(id, true));
            if (!name.empty())
                names.push_back(name);
        }
#else
    (void)editor;
#endif
    setResult(names);
    return MStatus::kSuccess;
}

MStatus QuorGraphCommandImplementation::inputNodeNameImpl()
{
    requireQuorGraph();
    NodeOperand const node = requireNodeFlag();
    int const index = getFlagArgumentInt("-inputNodeName", 0);
    QuorGraphRefDescription const slot = node.node.asIO().inputRef(index);
    // A missing input and an empty one differ: an index the node does not have fails, while an
    // existing input with nothing connected gives an empty name.
    if (!slot.valid())
        fail(format("zkQuorGraph: the node %s does not have an input %d", node.node.name(), index));
    std::string name;
    if (slot.hasValue())
    {
        // The slot's value refers to the output feeding it, and the owner of that output is the
        // node to name. A reference that does not resolve leaves the name empty.
        QuorGraphElementDescription const source = description().resolveRefs(slot.value());
        if (source.valid())
            name = getNameFromElement(source.owner());
    }
    setResult(name);
    return MStatus::kSuccess;
}

MStatus QuorGraphCommandImplementation::outputNodeCountImpl()
{
    requireQuorGraph();
    NodeOperand const node = requireNodeFlag();
    // Counts links, not nodes: a node fed through two of its inputs counts twice. A sampler
    // answers 0 because its outputs feed parameters, which -outputParamCount counts.
    setResult(isSampler(node.type) ? 0 : static_cast<int>(dependentsOf(node.node.asIO().outputRef(0)).size()));
    return MStatus::kSuccess;
}

QuorGraphElementDescription QuorGraphCommandImplementation::outputTarget(NodeOperand const& node,
                                                                         QuorGraphRefDescription const& slot, int index)
{
    // An invalid slot is treated as one without dependents, so each index then fails with the
    // message below.
    std::vector<ID> const dependents = slot.valid() ? dependentsOf(slot) : std::vector<ID>();
    // With two dependents, 0 and 1 are accepted. The test for a negative index has to precede the
    // cast to std::size_t, which would turn -1 into a huge position.
    if (index < 0 || index >= static_cast<int>(dependents.size()))
        fail(format("zkQuorGraph: the node %s does not have an output target %d", node.node.name(), index));
    return description().items().getElement(dependents[static_cast<std::size_t>(index)], true);
}

QuorGraphElementDescription QuorGraphCommandImplementation::queriedTarget(char const* flag, bool sampler)
{
    requireQuorGraph();
    NodeOperand const node = requireNodeFlag();
    int const output = sampler ? getFlagArgumentInt(flag, 0) : 0;
    // The argument layout differs by kind: flags for ordinary nodes carry only the target index,
    // and those for samplers carry the output first and the target index second.
    int const index = getFlagArgumentInt(flag, sampler ? 1 : 0);
    // Asking a node of the other kind is not an error: the invalid element makes the callers
    // answer with empty text. This comes before the indexes are checked, so they do not matter in
    // that case.
    if (isSampler(node.type) != sampler)
        return QuorGraphElementDescription();
    QuorGraphRefDescription const slot = sampler ? samplerOutput(node, output) : node.node.asIO().outputRef(0);
    return outputTarget(node, slot, index);
}

MStatus QuorGraphCommandImplementation::outputNodeNameImpl()
{
    QuorGraphElementDescription const target = queriedTarget("-outputNodeName", false);
    // The target is an input slot, so the node's name comes from its owner.
    setResult(target.valid() ? getNameFromElement(target.owner()) : std::string());
    return MStatus::kSuccess;
}

MStatus QuorGraphCommandImplementation::outputNodeInputImpl()
{
    QuorGraphElementDescription const target = queriedTarget("-outputNodeInput", false);
    // A whole number is returned when there is a target, but empty text for a sampler, so that a
    // script does not mistake "none" for input 0.
    if (target.valid())
        setResult(target.asRef().ioIndex());
    else
        setResult(std::string());
    return MStatus::kSuccess;
}

QuorGraphRefDescription QuorGraphCommandImplementation::samplerOutput(NodeOperand const& node, int index)
{
    QuorGraphRefDescription const slot = node.node.asIO().outputRef(index);
    // Checked apart from the target index, so a script learns which of its two numbers was wrong.
    if (!slot.valid())
        fail(format("zkQuorGraph: the node %s does not have an output %d", node.node.name(), index));
    return slot;
}

MStatus QuorGraphCommandImplementation::outputParamCountImpl()
{
    requireQuorGraph();
    NodeOperand const node = requireNodeFlag();
    // An ordinary node feeds no parameters through this query and gives 0 before its output index
    // is looked at.
    if (!isSampler(node.type))
    {
        setResult(0);
        return MStatus::kSuccess;
    }
    // For a sampler the output index must exist; an output with nothing attached then gives 0.
    QuorGraphRefDescription const slot = samplerOutput(node, getFlagArgumentInt("-outputParamCount", 0));
    setResult(static_cast<int>(dependentsOf(slot).size()));
    return MStatus::kSuccess;
}

MStatus QuorGraphCommandImplementation::outputParamNodeImpl()
{
    // Here the target is a parameter, and its owner is the node that parameter belongs to.
    // Together with -outputParamName and the same two indexes, this identifies one fed parameter.
    QuorGraphElementDescription const target = queriedTarget("-outputParamNode", true);
    setResult(target.valid() ? getNameFromElement(target.owner()) : std::string());
    return MStatus::kSuccess;
}

MStatus QuorGraphCommandImplementation::outputParamNameImpl()
{
    QuorGraphElementDescription const target = queriedTarget("-outputParamName", true);
    // Takes the name of the target itself and not of its owner, in the form that -param accepts.
    setResult(target.valid() ? target.asParameter().name() : std::string());
    return MStatus::kSuccess;
}

} // namespace ZK

// ---------------------------------------------------------------------------

void* zkQuorGraphCommand::creator()
{
    // Maya calls this to make a command object and takes ownership of it, so nothing here deletes
    // it.
    return new zkQuorGraphCommand;
}

MSyntax zkQuorGraphCommand::newSyntax()
{
    MSyntax syntax;
    for (ZK::FlagInfo const& flag : ZK::flags())
    {
        // Unused places stay kNoArg, which tells the host that the flag has no further arguments:
        // -connect fills two of the three and -create none.
        MSyntax::MArgType types[3] = {MSyntax::kNoArg, MSyntax::kNoArg, MSyntax::kNoArg};
        for (std::size_t i = 0; i < flag.arguments.size() && i < 3; ++i)
            types[i] = flag.arguments[i];
        syntax.addFlag(flag.shortName, flag.longName, types[0], types[1], types[2]);
    }
    // Between zero and one object may be given. With the next line, the current selection stands
    // in when none is named, and requireQuorNode() then searches that list for a Quor shape.
    syntax.setObjectType(MSyntax::kSelectionList, 0, 1);
    syntax.useSelectionAsDefault(true);
    return syntax;
}

MStatus zkQuorGraphCommand::doIt(MArgList const& args)
{
    MStatus status;
    // Parsing reports bad flags or argument types through status, which must be read before the
    // arguments are used; on failure no action runs.
    MArgDatabase const arguments(syntax(), args, &status);
    if (!status)
        return status;
    // Made anew for each call, so the target, graph and operands it caches cannot carry over into
    // the next command.
    ZK::QuorGraphCommandImplementation implementation(*this, arguments);
    return implementation.exec();
}
