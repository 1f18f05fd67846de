#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

#include <Imath/ImathVec.h>

#include "foundation/zkID.h"
#include "framework/zkIndexSequence.h"
#include "framework/zkParameterTypes.h"
#include "framework/zkTypeInfo.h"
#include "framework/zkValueRule.h"
#include "geometry/zkGeoObject.h"

class zkQuorParameterQuery;
class zkQuorNode;

// A node type declared once: its key and label, its inputs and its
// parameters (key, label, default, slider range, tab, options). The node's
// initialize, its type information, its input counts and the typed reader its
// engine uses all come from this one declaration.
namespace ZK
{

// One parameter of a node type.
struct ParameterDeclaration
{
    enum class Kind
    {
        Float,
        Int,
        Boolean,
        Vector,
        String,
        Color,
        Point
    };

    Kind kind = Kind::Float;
    char const* key = "";
    char const* label = "";
    float number = 0.0f;                 // default of a Float, Int or Boolean
    Imath::V3f vector{0.0f, 0.0f, 0.0f};  // default of a Vector, Color or Point
    char const* text = nullptr;          // default as text: an expression, or a String's value
    // The default of a Float, Vector or Color given by value, written once
    // as the expression text every new node's parameter starts from.
    std::string valueText;
    bool hasSoftRange = false;
    float softMin = 0.0f;
    float softMax = 10.0f;
    char const* const* options = nullptr;  // null-terminated option texts of an Int menu
    char const* tab = nullptr;             // the tab this parameter opens, if any
    bool expressionHint = false;           // the editor offers the expression first
    bool drawnSeed = false;                // an Int whose default is drawn per new node
    UIType uiType = kUIDefault;
    // What the evaluated value must be (finite, and the bounds declared here).
    ValueRule rule;
};

// A parameter as the engine reads it: its place in the declaration, typed by
// the value the reader gives.
template <typename T>
struct DeclaredParameter
{
    std::size_t index = 0;
};

// The ordered parameters of a node type. A node derives a struct from it and
// declares each parameter as a member, in the order of the editor:
//
//   struct Parameters : ZK::ParameterDeclarations
//   {
//       ZK::DeclaredParameter<float> curl = addFloat("curl", "Curl", 0.1f).soft(0.0f, 1.0f);
//       ZK::DeclaredParameter<Imath::V3f> up = addVector("up", "Up Vector", Imath::V3f(0, 1, 0)).tab("Shape");
//   };
class ParameterDeclarations
{
public:
    ParameterDeclarations() = default;
    ParameterDeclarations(ParameterDeclarations const&) = delete;
    ParameterDeclarations& operator=(ParameterDeclarations const&) = delete;

    std::vector<ParameterDeclaration> const& all() const { return m_parameters; }

protected:
    // Refines the parameter just added; converts to its handle.
    template <typename T>
    class Builder
    {
    public:
        Builder(ParameterDeclarations& owner, std::size_t index) : m_owner(owner), m_index(index) {}
        Builder& soft(float minimum, float maximum)
        {
            ParameterDeclaration& p = m_owner.m_parameters[m_index];
            p.hasSoftRange = true;
            p.softMin = minimum;
            p.softMax = maximum;
            return *this;
        }
        // Values below the minimum are refused; a soft range never is.
        Builder& atLeast(float minimum)
        {
            ValueRule& rule = m_owner.m_parameters[m_index].rule;
            rule.hasMinimum = true;
            rule.minimumIncluded = true;
            rule.minimum = minimum;
            return *this;
        }
        Builder& above(float minimum)
        {
            atLeast(minimum);
            m_owner.m_parameters[m_index].rule.minimumIncluded = false;
            return *this;
        }
        Builder& atMost(float maximum)
        {
            ValueRule& rule = m_owner.m_parameters[m_index].rule;
            rule.hasMaximum = true;
            rule.maximum = maximum;
            return *this;
        }
        Builder& options(char const* const* texts)
        {
            m_owner.m_parameters[m_index].options = texts;
            return *this;
        }
        // An Int seed whose default is a fresh draw for every new node.
        Builder& drawnSeed()
        {
            m_owner.m_parameters[m_index].drawnSeed = true;
            return *this;
        }
        Builder& ui(UIType type)
        {
            m_owner.m_parameters[m_index].uiType = type;
            return *this;
        }
        Builder& expressionHint()
        {
            m_owner.m_parameters[m_index].expressionHint = true;
            return *this;
        }
        // This parameter opens the named tab; the ones after it join it.
        Builder& tab(char const* name)
        {
            m_owner.m_parameters[m_index].tab = name;
            return *this;
        }
        operator DeclaredParameter<T>() const { return DeclaredParameter<T>{m_index}; }

    private:
        ParameterDeclarations& m_owner;
        std::size_t m_index;
    };

    Builder<float> addFloat(char const* key, char const* label, float value);
    Builder<float> addFloat(char const* key, char const* label, char const* expression);
    Builder<int> addInt(char const* key, char const* label, int value);
    Builder<bool> addBoolean(char const* key, char const* label, bool value);
    Builder<Imath::V3f> addVector(char const* key, char const* label, Imath::V3f const& value);
    Builder<Imath::V3f> addVector(char const* key, char const* label, char const* expression);
    Builder<std::string> addString(char const* key, char const* label, char const* value);
    // A colour (red, green, blue), read as a vector.
    Builder<Imath::V3f> addColor(char const* key, char const* label, Imath::V3f const& value);
    // A position, read as a vector.
    Builder<Imath::V3f> addPoint(char const* key, char const* label, Imath::V3f const& value);

private:
    template <typename T>
    Builder<T> add(ParameterDeclaration parameter);

    std::vector<ParameterDeclaration> m_parameters;
};

// The one instance of a node's parameter declarations.
template <typename Parameters>
Parameters const& declared()
{
    static Parameters const parameters;
    return parameters;
}

// Which geometry a node works on, for zkQuorNode::accepts.
enum class Accepts
{
    Everything,
    Fibres,
    Particles,
    MeshesAndFibres,
    MeshesParticlesAndFibres
};

// A node type: key, label, inputs and parameters.
struct NodeDeclaration
{
    char const* type = "";
    char const* label = "";
    int minInputs = 1;
    int maxInputs = 1;
    // False: the node changes the data of its first input in place.
    bool newStream = false;
    // Input names in order; empty for the base class's names.
    std::vector<char const*> inputs;
    Accepts accepts = Accepts::Everything;
    ParameterDeclarations const& parameters;
    int kind = TypeInfo::kNode;

    bool takes(GeometryType type) const;
};

// A new seed default: a fresh draw from 0 to 99998, made once when a node is
// created.
int drawSeedDefault();

// The seed default of the node of that ID, from 0 to 99998: a fresh draw for
// a node without an ID yet, and otherwise a value that follows from the ID
// alone. A node that a description holds without its seed thus gets the same
// seed in every process and after every save and load, and so the same
// results and the same graph hash.
int seedDefaultFor(ID const& id);

// Creates the declared parameters on a node, in order, with their defaults,
// slider ranges, value rules, menu options and tabs.
void declareParameters(zkQuorNode& node, ParameterDeclarations const& parameters);

// The elements a parameter is evaluated at over a range: element i sits at
// the per-strand (per-point) index uniform(i) and the vertex index vertex(i).
// Each index is a run first + step * i, or read from a list.
class ElementIndices
{
public:
    // The vertices [first, first + count) of the one strand `element`.
    static ElementIndices vertices(int element, int first, int count)
    {
        return ElementIndices(count, IndexSequence{element, 0, nullptr}, IndexSequence{first, 1, nullptr});
    }
    // The vertices [first, first + count), vertex first + i of the strand elements[i].
    static ElementIndices vertices(int const* elements, int first, int count)
    {
        return ElementIndices(count, IndexSequence{0, 0, elements}, IndexSequence{first, 1, nullptr});
    }
    // The listed strands, strand i at its vertex vertices[i] (its root, say).
    static ElementIndices strands(int const* elements, int const* vertices, int count)
    {
        return ElementIndices(count, IndexSequence{0, 0, elements}, IndexSequence{0, 0, vertices});
    }
    // The elements [first, first + count) of a mesh or particles, each at the
    // vertex of the same index.
    static ElementIndices points(int first, int count)
    {
        return ElementIndices(count, IndexSequence{first, 1, nullptr}, IndexSequence{first, 1, nullptr});
    }

    // The same elements, with bind(i) called once the block is positioned on
    // element i, for the local variables a node sets per element (those of
    // the element itself, never values the node's loop writes). bind must
    // outlive the copy.
    template <typename Bind>
    ElementIndices bound(Bind const& bind) const
    {
        ElementIndices copy = *this;
        copy.m_bindState = &bind;
        copy.m_bind = [](void const* state, int i) { (*static_cast<Bind const*>(state))(i); };
        return copy;
    }

    int count() const { return m_count; }
    void bind(int i) const
    {
        if (m_bind)
            m_bind(m_bindState, i);
    }
    int uniform(int i) const { return m_uniform.at(i); }
    int vertex(int i) const { return m_vertex.at(i); }
    // The first index of a run of step 1 (the elements follow each other in
    // that index), or -1.
    int uniformRun() const { return m_uniform.list || m_uniform.step != 1 ? -1 : m_uniform.first; }
    int vertexRun() const { return m_vertex.list || m_vertex.step != 1 ? -1 : m_vertex.first; }
    IndexSequence const& uniformSequence() const { return m_uniform; }
    IndexSequence const& vertexSequence() const { return m_vertex; }

private:
    ElementIndices(int count, IndexSequence uniform, IndexSequence vertex)
        : m_count(count > 0 ? count : 0), m_uniform(uniform), m_vertex(vertex)
    {
    }

    int m_count;
    IndexSequence m_uniform;
    IndexSequence m_vertex;
    void const* m_bindState = nullptr;
    void (*m_bind)(void const*, int) = nullptr;
};

// A parameter's values over a range, evaluated before the loop that reads
// them. A value that is the same at every element is held once and read at
// every index. Reused from range to range, so that it allocates only while
// it grows.
template <typename T>
class ParameterValues
{
public:
    T operator[](std::size_t i) const { return m_data[i & m_mask]; }
    bool constant() const { return m_mask == 0; }
    // The values in order, one for each element unless constant(), for a
    // loop that reads them in place.
    T const* data() const { return m_data; }

private:
    friend class ParameterReader;
    std::vector<T> m_values;
    std::vector<Imath::V3f> m_vectors;
    T const* m_data = nullptr;
    std::size_t m_mask = 0;
};

// The calling thread's queries of a node's declared parameters, fetched once
// per engine call and read through the parameters' handles; a parameter
// without a query reads as 0.
class ParameterReader
{
public:
    ParameterReader(zkQuorNode& node, ParameterDeclarations const& parameters);

    // The values of p at the elements `at`, in order, into out (returned):
    // the binding's range evaluation where it has one, else the block is
    // positioned on each element in turn. Values are held to the parameter's
    // value rule as single reads are. The block is left on the last element.
    ParameterValues<float> const& operator()(DeclaredParameter<float> p, ElementIndices const& at,
                                             ParameterValues<float>& out) const;
    ParameterValues<int> const& operator()(DeclaredParameter<int> p, ElementIndices const& at,
                                           ParameterValues<int>& out) const;
    ParameterValues<Imath::V3f> const& operator()(DeclaredParameter<Imath::V3f> p, ElementIndices const& at,
                                                  ParameterValues<Imath::V3f>& out) const;

    float operator()(DeclaredParameter<float> p) const;
    int operator()(DeclaredParameter<int> p) const;
    bool operator()(DeclaredParameter<bool> p) const;
    Imath::V3f operator()(DeclaredParameter<Imath::V3f> p) const;
    std::string operator()(DeclaredParameter<std::string> p) const;
    // The query itself (its binding, its sampler), or null.
    template <typename T>
    zkQuorParameterQuery const* query(DeclaredParameter<T> p) const
    {
        return m_queries[p.index];
    }

private:
    // The values as vectors into values; true (values untouched, constant
    // set) when they are the same at every element.
    bool evaluate(std::size_t index, ElementIndices const& at, std::vector<Imath::V3f>& values,
                    Imath::V3f& constant) const;

    // The cells the block's per-strand and per-vertex variables follow.
    int* m_uniformCell = nullptr;
    int* m_vertexCell = nullptr;
    std::vector<zkQuorParameterQuery const*> m_queries;
};

} // namespace ZK
