#pragma once

#include <memory>
#include <string>

#include <Imath/ImathVec.h>

#include "framework/zkIndexSequence.h"
#include "framework/zkQuorSamplerContext.h"

class zkQuorParameter;

namespace ZK
{
class QuorSampler;
class QuorSamplerBinding;
} // namespace ZK

// The context of reads outside any element: no variables, no graph, no
// object, element 0; errors are logged.
class UnboundSamplerContext : public ZK::QuorSamplerContext
{
public:
    ~UnboundSamplerContext() override = default;
    std::shared_ptr<zkQuorParameterContext> parameterContext() override { return nullptr; }
    std::shared_ptr<ZK::QuorNodeGraph> graph() override { return nullptr; }
    std::shared_ptr<ZK::GeoObject> object() override { return nullptr; }
    int uniformIndex() override { return 0; }
    int vertexIndex() override { return 0; }
    void error(std::string const& text) override;

    // The calling thread's context, created on the thread's first use.
    static std::shared_ptr<UnboundSamplerContext> const& forThisThread();
};

// A typed per-element reader of one parameter, bound once to a sampler
// context. Numeric reads evaluate the prepared binding at whatever element the
// context answers; Boolean and String values are read when the query is made.
// A value that varies by element is held to the parameter's value rule at
// each read (a constant one is checked once, before the node runs on the
// object); the first value that breaks it is refused through the context.
// A query belongs to one thread.
class zkQuorParameterQuery
{
public:
    zkQuorParameterQuery() = default;
    zkQuorParameterQuery(zkQuorParameter* parameter,
                         std::shared_ptr<ZK::QuorSamplerContext> const& context);

    bool valid() const { return m_valid; }
    bool asBoolean() const { return m_valid && m_boolean; }
    std::string asString() const { return m_valid ? m_text : std::string(); }
    int asInt() const;
    float asFloat() const;
    Imath::V3f asVector() const;
    Imath::V3f asColor() const { return asVector(); }
    Imath::V3f asPoint() const { return asVector(); }
    // Whether the numeric reads give the same value at every element, so
    // that a loop may read it once.
    bool isConstant() const;
    // The vector reads at the elements [first, first + count) of the index
    // cell `index` (a data block's vertex or uniform index) in one go, where
    // the binding can give them without being positioned on each; false (out
    // untouched) otherwise, and the caller reads element by element.
    bool vectorRange(int const* index, int first, int count, Imath::V3f* out) const;
    // The vector reads at `count` elements, element i with the uniform index
    // cell at uniform.at(i) and the vertex index cell at vertex.at(i), in one
    // go where the binding can give them so; false (out untouched) otherwise.
    bool elementValues(int const* uniformCell, ZK::IndexSequence const& uniform, int const* vertexCell,
                       ZK::IndexSequence const& vertex, int count, Imath::V3f* out) const;

    std::shared_ptr<ZK::QuorSampler> sampler() const { return m_sampler; }
    std::shared_ptr<ZK::QuorSamplerBinding> binding() const { return m_binding; }
    std::shared_ptr<ZK::QuorSamplerContext> context() const { return m_context; }
    int samplerOutput() const { return m_samplerOutput; }

private:
    void check(Imath::V3f const& value) const;
    // Holds the count values read in one go to the rule, as one read after
    // the other would.
    void checkAll(Imath::V3f const* values, int count) const;
    void refuse(Imath::V3f const& value) const;

    bool m_valid = true;
    // Whether reads are held to the rule: a numeric value that is not the
    // same at every element (known at the first read). m_scalar: only the
    // first component is read.
    enum class Check : unsigned char
    {
        Unknown,
        Yes,
        No
    };
    mutable Check m_checkReads = Check::Unknown;
    bool m_scalar = true;
    mutable bool m_refused = false;
    zkQuorParameter const* m_parameter = nullptr; // outlives the query
    std::shared_ptr<ZK::QuorSamplerContext> m_context;
    std::shared_ptr<ZK::QuorSampler> m_sampler;
    std::shared_ptr<ZK::QuorSamplerBinding> m_binding;
    int m_samplerOutput = 0;
    std::string m_text;
    bool m_boolean = false;
};
