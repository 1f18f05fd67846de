#pragma once

#include <atomic>

#include <memory>
#include <string>
#include <vector>

#include "framework/zkQuorParameterContainer.h"
#include "framework/zkQuorSample.h"
#include "framework/zkQuorSamplerContext.h"
#include "framework/zkTypeInfo.h"

namespace ZK
{

class MurmurHash;
class MutationCallbacks;
class QuorSamplerBinding;

// One named output of a sampler.
struct QuorSamplerOutputInfo
{
    QuorSamplerOutputInfo() = default;
    QuorSamplerOutputInfo(std::string const& name_, std::string const& label_,
                          AttributeTypes::DataType dataType_ = AttributeTypes::Float)
        : name(name_), label(label_), dataType(dataType_)
    {
    }

    std::string name;
    std::string label;
    AttributeTypes::DataType dataType = AttributeTypes::Float;
};

// A graph element that computes a value for every element a node evaluates.
// It holds configuration only; evaluation happens in the binding that prepare
// makes for one context and one output. Samplers always live in shared
// pointers.
class QuorSampler : public std::enable_shared_from_this<QuorSampler>, public QuorParameterContainer
{
public:
    virtual ~QuorSampler();

    virtual void initialize() {}
    virtual std::shared_ptr<QuorSamplerBinding> prepare(std::shared_ptr<QuorSamplerContext> const& context,
                                                        int output) = 0;
    virtual std::string samplerTypeName() const = 0;
    virtual std::string niceName() const = 0;
    virtual MutationCallbacks* mutationCallbacks() const { return nullptr; }
    virtual bool isHidden() const { return false; }

    std::string const& name() const { return m_name; }
    void setName(std::string const& name) { m_name = name; }
    std::string const& config() const { return m_config; }
    void setConfig(std::string const& config);

    void createOutput(std::string const& name, std::string const& label, AttributeTypes::DataType dataType);
    int numOutputs() const { return static_cast<int>(m_outputs.size()); }
    // A copy of the output; an output with empty name and label and data type
    // float for an index or name the sampler does not have.
    QuorSamplerOutputInfo getOutputInfo(int index) const;
    QuorSamplerOutputInfo getOutputInfo(std::string const& name) const;

    // The parameters (recursing into attached samplers), then the config text
    // with its terminating zero byte.
    void hash(MurmurHash& hash) const;

    // A number that changes whenever the config text or a parameter (with
    // what is attached below it) changes; see zkQuorParameter::version.
    unsigned long version() const;

protected:
    QuorSampler();

private:
    std::string m_name;
    std::vector<QuorSamplerOutputInfo> m_outputs;
    std::string m_config;
    std::atomic<unsigned long> m_changes{1};
};

// The description of a sampler's type.
TypeInfo getTypeInfoFromSampler(std::shared_ptr<QuorSampler> const& sampler);

} // namespace ZK
