#pragma once

#include <atomic>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>

#include <Imath/ImathVec.h>
#include <tbb/enumerable_thread_specific.h>

#include "framework/zkParameterTypes.h"
#include "framework/zkValueRule.h"

class zkQuorAttrVar;

namespace ZK
{
enum class GeometryType : std::int32_t;
class GeoObject;
class MurmurHash;
class QuorSampler;
class QuorSamplerBinding;
} // namespace ZK

// One named, typed setting of a node or a sampler. Numeric values (Int, Float,
// Vector, Color, Point) are expression texts held by the parameter's default
// expression sampler, or come from an attached sampler; Boolean parameters hold
// a truth value and String parameters text whose environment references are
// expanded when read.
//
// Setters run while no evaluation runs; the typed readers may run on any
// number of threads at once, each through its own binding.
class zkQuorParameter
{
public:
    zkQuorParameter(std::string const& name, std::string const& label, ZK::ParameterType type,
                    ZK::UIType uiType);
    ~zkQuorParameter();
    zkQuorParameter(zkQuorParameter const&) = delete;
    zkQuorParameter& operator=(zkQuorParameter const&) = delete;

    std::string const& name() const { return m_name; }
    std::string const& label() const { return m_label; }
    ZK::ParameterType type() const { return m_type; }
    ZK::UIType uiType() const { return m_uiType; }
    bool attachable() const { return m_attachable; }

    // Values.
    void setBoolean(bool value);
    bool asBoolean() const { return m_boolean; }
    void setString(std::string const& text);
    std::string asString() const;
    // The stored value text, environment references kept.
    std::string const& rawString() const { return m_value; }

    // The expression text of numeric parameters; ignored by Boolean and String
    // parameters, for which getExpr answers empty text.
    void setExpr(std::string const& text);
    std::string getExpr() const;
    // The stored expression text, environment references kept.
    std::string rawExpr() const;
    void setInt(int value);
    void setFloat(float value);
    void setVector(Imath::V3f const& value);
    void setColor(Imath::V3f const& value) { setVector(value); }
    void setPoint(Imath::V3f const& value) { setVector(value); }

    // Labels of an Int parameter shown as a choice: a null-terminated array
    // that is not copied and must outlive the parameter.
    void setEnumOptions(char const* const* options) { m_enumOptions = options; }
    char const* const* enumOptions() const { return m_enumOptions; }

    // Samplers: the attached one when there is one, else the default
    // expression sampler (empty for Boolean and String parameters). Default
    // samplers are made on first request and shared by the parameters of the
    // same expression text; they must not be changed: setExpr gives a
    // parameter another one.
    //
    // What makes the default sampler of an expression text: the expression
    // sampler of the layer above, which the built-in types install
    // (nodes/zkQuorBuiltInTypes.cpp). Until one is installed numeric
    // parameters have no default sampler and read 0.
    using DefaultSamplerMaker = std::shared_ptr<ZK::QuorSampler> (*)(std::string const& text);
    static void setDefaultSamplerMaker(DefaultSamplerMaker maker);
    std::shared_ptr<ZK::QuorSampler> sampler() const;
    std::shared_ptr<ZK::QuorSampler> const& attachedSampler() const { return m_sampler; }
    std::shared_ptr<ZK::QuorSampler> const& defaultSampler() const;
    void setSampler(std::shared_ptr<ZK::QuorSampler> const& sampler);
    // The output index read from the attached sampler; 0 while none is attached.
    int samplerOutput() const;
    void setSamplerOutput(int output);

    // Reads outside any element, through the calling thread's binding over the
    // unbound context (no object, element 0, no variables).
    std::shared_ptr<ZK::QuorSamplerBinding> getDefaultSamplerBinding();
    int asInt();
    float asFloat();
    Imath::V3f asVector();
    Imath::V3f asColor() { return asVector(); }
    Imath::V3f asPoint() { return asVector(); }

    // Feeds the sampler's state, the Boolean value and the value text.
    void hash(ZK::MurmurHash& hash) const;

    // A number that changes whenever the parameter or anything attached below
    // it changes: its value, its sampler, that sampler's settings and
    // parameters, and so on down. Cached per-thread bindings made under
    // another number are rebuilt on their next read; those of unchanged
    // parameters stay.
    unsigned long version() const;

    // Adds one expression variable per int, float, Vec3 and Color3 attribute of
    // object, bound to its elements at the attribute's current time and
    // positioned on element 0, replacing variables of the same names.
    static void getParameterVariablesFromObj(std::shared_ptr<ZK::GeoObject> const& object,
                                             std::unordered_map<std::string, std::shared_ptr<zkQuorAttrVar>>& variables);

    // Flags without setters, set and read directly by nodes, samplers, the
    // evaluation sequence and the description builders.
    bool valid = true;           // false while the sampler failed validation for the current object
    bool hidden = false;         // kept out of editors, attachment menus and listings
    float softMin = 0.0f;        // slider range of a Float parameter; values are not clamped
    float softMax = 10.0f;
    bool expressionHint = false; // the value is meant to be written as an expression
    // An Int whose default is made per node (a seed): drawn at random for a
    // node made anew, taken from the node's ID for one that a description
    // already holds (ZK::seedDefaultFor).
    bool drawnDefault = false;
    // What the evaluated value of a numeric parameter must be: finite, and
    // within the bounds its node declares. A node's evaluation refuses other
    // values with an error naming the parameter.
    ZK::ValueRule valueRule;
    // Object kinds the parameter applies to; empty means all.
    std::set<ZK::GeometryType> geometryTypes;
    // Whether the parameter applies to objects of a type: every type when
    // geometryTypes is empty.
    bool appliesTo(ZK::GeometryType type) const { return geometryTypes.empty() || geometryTypes.count(type) != 0; }

private:
    void dropBindings();
    void changed() { m_changes.fetch_add(1, std::memory_order_relaxed); }

    std::string m_name;
    std::string m_label;
    ZK::ParameterType m_type;
    ZK::UIType m_uiType;
    bool m_boolean = false;
    std::string m_value;
    bool m_attachable = false;
    char const* const* m_enumOptions = nullptr;
    std::shared_ptr<ZK::QuorSampler> m_sampler;
    int m_samplerOutput = 0;
    std::string m_expression; // the expression text of numeric parameters
    mutable std::shared_ptr<ZK::QuorSampler> m_defaultSampler;
    mutable std::atomic<bool> m_defaultReady{false};
    struct BindingSlot
    {
        std::shared_ptr<ZK::QuorSamplerBinding> binding;
        unsigned long generation = 0;
    };
    tbb::enumerable_thread_specific<BindingSlot> m_bindings;
    std::atomic<unsigned long> m_changes{1};
};
