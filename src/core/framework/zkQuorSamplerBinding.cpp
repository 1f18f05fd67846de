/*
 * Builds and validates the tree of bindings that mirrors which samplers are attached to which
 * parameters. The constructor prepares a binding for each attached sampler, and those bindings do
 * the same one level down; a per-thread path of samplers under construction ends the descent at a
 * cycle. Validation later walks the finished tree with a path of its own and reports through each
 * binding's context. The optional evaluation methods answer false here, so a derived binding
 * overrides just those it can serve.
 */
#include "framework/zkQuorSamplerBinding.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "framework/zkQuorParameter.h"
#include "framework/zkQuorParameterExpr.h"
#include "framework/zkQuorSampler.h"

namespace ZK
{

namespace
{

// The samplers whose bindings are being built on this thread, outermost
// first. Building a child binding for a sampler already on this path would
// recurse without end, so such a parameter gets a stand-in instead.
thread_local std::vector<QuorSampler const*> t_buildPath;

// Keeps a sampler on the build path for one scope. The destructor also runs when preparing a child
// throws, so a failed build leaves no stale entry that would make a later one look like a cycle.
class PathEntry
{
public:
    explicit PathEntry(QuorSampler const* sampler) { t_buildPath.push_back(sampler); }
    ~PathEntry() { t_buildPath.pop_back(); }
    // A copy would pop the path a second time and remove somebody else's entry.
    PathEntry(PathEntry const&) = delete;
    PathEntry& operator=(PathEntry const&) = delete;
};

bool onBuildPath(QuorSampler const* sampler)
{
    return std::find(t_buildPath.begin(), t_buildPath.end(), sampler) != t_buildPath.end();
}

// The context of a child binding: the parent's, with every message the child
// reports saying which sampler's which parameter it belongs to, in the words
// a node uses for its own parameters.
class ParameterSamplerContext : public QuorSamplerContext
{
public:
    // For sampler "noise" and parameter "scale" the prefix reads "( noise ) Error evaluating scale
    // parameter - ". The inner context must not be null, as each call is forwarded to it.
    ParameterSamplerContext(std::shared_ptr<QuorSamplerContext> inner, std::string const& sampler,
                            std::string const& parameter)
        : m_inner(std::move(inner)), m_prefix("( " + sampler + " ) Error evaluating " + parameter + " parameter - ")
    {
    }
    std::shared_ptr<zkQuorParameterContext> parameterContext() override { return m_inner->parameterContext(); }
    std::shared_ptr<QuorNodeGraph> graph() override { return m_inner->graph(); }
    std::shared_ptr<GeoObject> object() override { return m_inner->object(); }
    int uniformIndex() override { return m_inner->uniformIndex(); }
    int vertexIndex() override { return m_inner->vertexIndex(); }
    // When contexts are nested, the inner one adds its own prefix in front, so a message names the
    // outermost sampler first.
    void error(std::string const& text) override { m_inner->error(m_prefix + text); }
    // Forwarded as a refusal: the base class version would pass it on as a plain error, and the
    // outer context would not learn that the value may not be used.
    void refuse(std::string const& text) override { m_inner->refuse(m_prefix + text); }

private:
    std::shared_ptr<QuorSamplerContext> m_inner;
    std::string m_prefix;
};

} // namespace

// Stands for a sampler that is already being built further up the tree: it
// evaluates to the empty sample and has no children, and validation of its
// parent reports the cycle when it finds the sampler on its path again.
class QuorCycleBinding : public QuorSamplerBinding
{
public:
    // Uses the NoChildren constructor because the ordinary one would walk the sampler's parameters
    // again and re-enter the cycle.
    QuorCycleBinding(std::shared_ptr<QuorSampler> const& sampler,
                     std::shared_ptr<QuorSamplerContext> const& context, int output)
        : QuorSamplerBinding(sampler, context, output, NoChildren())
    {
    }
    QuorSample evaluate() override { return QuorSample(); }
    bool validateSelf() override { return true; }
};

QuorSamplerBinding::QuorSamplerBinding(std::shared_ptr<QuorSampler> const& sampler,
                                       std::shared_ptr<QuorSamplerContext> const& context, int output,
                                       NoChildren)
    : m_output(output), m_sampler(sampler), m_context(context)
{
}

QuorSamplerBinding::QuorSamplerBinding(std::shared_ptr<QuorSampler> const& sampler,
                                       std::shared_ptr<QuorSamplerContext> const& context, int output)
    : m_output(output), m_sampler(sampler), m_context(context)
{
    if (!m_sampler)
        return;
    // Must precede the loop, so that a child leading back to this sampler, or a sampler attached
    // to itself, finds it on the path.
    PathEntry const entry(m_sampler.get());
    int const count = m_sampler->numParameters();
    for (int i = 0; i < count; ++i)
    {
        std::shared_ptr<zkQuorParameter> const parameter = m_sampler->getParameterPtr(i);
        if (!parameter)
            continue;
        std::shared_ptr<QuorSampler> const child = parameter->sampler();
        if (!child)
            continue;
        // A null context is handed down as null, since the wrapper would dereference it.
        std::shared_ptr<QuorSamplerContext> const childContext =
            context ? std::make_shared<ParameterSamplerContext>(context, m_sampler->name(), parameter->name())
                    : context;
        std::shared_ptr<QuorSamplerBinding> binding;
        // If A has B attached and B has A attached, building A prepares B with the path A, B; B
        // then finds A on it and receives the cycle binding instead of a second A.
        if (onBuildPath(child.get()))
            binding = std::make_shared<QuorCycleBinding>(child, childContext, parameter->samplerOutput());
        else
            binding = child->prepare(childContext, parameter->samplerOutput());
        // Stored even when prepare gave null; validateTree reports such an entry. Of two
        // parameters with the same name, the later one keeps the slot.
        m_parameterBindings[parameter->name()] = binding;
    }
}

QuorSamplerBinding::~QuorSamplerBinding() = default;

// The surface data is ignored unless a derived binding overrides this overload.
QuorSample QuorSamplerBinding::evaluate(QuorDataType*)
{
    return evaluate();
}

bool QuorSamplerBinding::constantValue(QuorSample&)
{
    return false;
}

bool QuorSamplerBinding::evaluateRange(int const*, int, int, Imath::V3f*)
{
    return false;
}

bool QuorSamplerBinding::evaluateElements(int const* const*, IndexSequence const*, int, int, Imath::V3f*)
{
    return false;
}

bool QuorSamplerBinding::independentOfElement()
{
    QuorSample value;
    return constantValue(value);
}

bool QuorSamplerBinding::validate()
{
    // validateSelf is not asked when a child has failed, so its override may rely on the children
    // having passed.
    if (!validateParameters())
        return false;
    return validateSelf();
}

bool QuorSamplerBinding::validateParameters()
{
    return validateTree({});
}

// The path is taken by value: each branch extends its own copy, so one sampler attached to two
// parameters is not mistaken for a cycle. For A and B attached to each other, the path is A, B
// when the cycle binding for A is reached, and the search below finds A.
bool QuorSamplerBinding::validateTree(std::vector<QuorSampler const*> path)
{
    QuorSampler const* const self = m_sampler.get();
    if (std::find(path.begin(), path.end(), self) != path.end())
    {
        if (m_context)
            m_context->error("Dependency cycle in sampler: " + (self ? self->name() : std::string()));
        return false;
    }
    path.push_back(self);
    if (!self)
        return true;

    bool result = true;
    int const count = self->numParameters();
    for (int i = 0; i < count; ++i)
    {
        std::shared_ptr<zkQuorParameter> const parameter = self->getParameterPtr(i);
        // Narrower than the constructor, which builds a child for any parameter with a sampler:
        // children of parameters whose type is not an expression type are not validated.
        if (!parameter || !parameterTypeIsExpression(parameter->type()) || !parameter->sampler())
            continue;
        auto const it = m_parameterBindings.find(parameter->name());
        if (it == m_parameterBindings.end() || !it->second)
        {
            if (m_context)
                m_context->error("Internal error, no parameter binding for: " + parameter->name());
            result = false;
            continue;
        }
        // Both results are taken before they are combined, so a failure in one does not hide the
        // messages of the other. The child's validateTree is called rather than its
        // validateParameters, which would start again with an empty path.
        bool const selfValid = it->second->validateSelf();
        bool const treeValid = it->second->validateTree(path);
        result = result && selfValid && treeValid;
    }
    return result;
}

bool QuorSamplerBinding::readSetting(zkQuorParameter& parameter, float& value)
{
    // Reads the parameter's own value directly, without going through a child binding.
    float const read = parameter.asFloat();
    if (!keepsRule(parameter, read))
        return false;
    value = read;
    return true;
}

bool QuorSamplerBinding::keepsRule(zkQuorParameter const& parameter, float value)
{
    if (parameter.valueRule.keeps(value))
        return true;
    if (m_context)
        m_context->refuse("( " + (m_sampler ? m_sampler->name() : std::string()) + " ) " +
                          valueRefusal(parameter.name(), value, parameter.valueRule));
    return false;
}

std::shared_ptr<QuorSamplerBinding> QuorSamplerBinding::getParameterBinding(std::string const& name) const
{
    auto const it = m_parameterBindings.find(name);
    return it == m_parameterBindings.end() ? std::shared_ptr<QuorSamplerBinding>() : it->second;
}

std::shared_ptr<zkQuorLocalVar> QuorSamplerBinding::createTempVar(std::string const& name)
{
    // The lookup inserts an empty slot for a new name, filled just below. Later requests for that
    // name get the same object, so its users share one value.
    std::shared_ptr<zkQuorLocalVar>& slot = m_tempVars[name];
    if (!slot)
        slot = std::make_shared<zkQuorLocalVar>();
    return slot;
}

} // namespace ZK
