#pragma once

#include <memory>
#include <string>

class zkQuorParameterContext;

namespace ZK
{

class GeoObject;
class QuorNodeGraph;

// What a sampler binding learns about the element it evaluates. Every answer
// may be empty; bindings report problems through error.
class QuorSamplerContext
{
public:
    virtual ~QuorSamplerContext() = default;
    // Variables that expressions may name; may be empty.
    virtual std::shared_ptr<zkQuorParameterContext> parameterContext() = 0;
    virtual std::shared_ptr<QuorNodeGraph> graph() = 0;
    virtual std::shared_ptr<ZK::GeoObject> object() = 0;
    virtual int uniformIndex() = 0;
    virtual int vertexIndex() = 0;
    virtual void error(std::string const& text) = 0;
    // A value that may not be used (a parameter's value against its rule):
    // the evaluation that reads it fails. By default only reported.
    virtual void refuse(std::string const& text) { error(text); }
};

} // namespace ZK
