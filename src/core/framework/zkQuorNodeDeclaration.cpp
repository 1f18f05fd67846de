/*
 * Collects a node type's parameter declarations, creates the matching parameters on a node and
 * reads their values back for its engine. The add functions append records to one ordered list,
 * and a record's position there becomes the index in its handle. declareParameters walks that list
 * to create parameters on a node, and ParameterReader walks it again to fetch one query for each
 * entry, so a handle finds its query by position alone. Range reads pass through evaluate, which
 * tries whole-range calls before a loop over the elements, and the typed operators then convert
 * its vectors.
 */
#include "framework/zkQuorNodeDeclaration.h"

#include <chrono>
#include <exception>
#include <random>
#include <utility>

#include "foundation/zkMurmurHash.h"
#include "framework/zkParameterText.h"
#include "framework/zkQuorNode.h"
#include "framework/zkQuorParameter.h"
#include "framework/zkQuorParameterQuery.h"
#include "framework/zkQuorSample.h"

namespace ZK
{

// Defined here rather than in the header, so the typed add functions below are what instantiate
// it.
template <typename T>
ParameterDeclarations::Builder<T> ParameterDeclarations::add(ParameterDeclaration parameter)
{
    using Kind = ParameterDeclaration::Kind;
    // A default given by value becomes expression text here, once, while one given as text leaves
    // valueText empty. Int and Boolean defaults stay in number, and a String's stays in text.
    if (!parameter.text && parameter.kind == Kind::Float)
        parameter.valueText = ParameterText::number(parameter.number);
    else if (!parameter.text && (parameter.kind == Kind::Vector || parameter.kind == Kind::Color ||
                                  parameter.kind == Kind::Point))
        parameter.valueText = ParameterText::fixedVector(parameter.vector);
    m_parameters.push_back(std::move(parameter));
    // The builder gets an index rather than a pointer, because a later push_back may move the
    // records. The third parameter added gets index 2, which is also its slot in
    // ParameterReader::m_queries.
    return Builder<T>(*this, m_parameters.size() - 1);
}

namespace
{

ParameterDeclaration make(ParameterDeclaration::Kind kind, char const* key, char const* label)
{
    ParameterDeclaration p;
    p.kind = kind;
    // Only the pointers are kept, so the key and label must outlive the declarations, as string
    // literals do.
    p.key = key;
    p.label = label;
    return p;
}

} // namespace

ParameterDeclarations::Builder<float> ParameterDeclarations::addFloat(char const* key, char const* label, float value)
{
    ParameterDeclaration p = make(ParameterDeclaration::Kind::Float, key, label);
    p.number = value;
    return add<float>(p);
}

ParameterDeclarations::Builder<float> ParameterDeclarations::addFloat(char const* key, char const* label,
                                                                      char const* expression)
{
    ParameterDeclaration p = make(ParameterDeclaration::Kind::Float, key, label);
    p.text = expression;
    return add<float>(p);
}

ParameterDeclarations::Builder<int> ParameterDeclarations::addInt(char const* key, char const* label, int value)
{
    ParameterDeclaration p = make(ParameterDeclaration::Kind::Int, key, label);
    // Stored as a float and cast back in declareParameters; whole numbers up to 16777216 in
    // magnitude survive this exactly.
    p.number = static_cast<float>(value);
    return add<int>(p);
}

ParameterDeclarations::Builder<bool> ParameterDeclarations::addBoolean(char const* key, char const* label, bool value)
{
    ParameterDeclaration p = make(ParameterDeclaration::Kind::Boolean, key, label);
    p.number = value ? 1.0f : 0.0f;
    return add<bool>(p);
}

ParameterDeclarations::Builder<Imath::V3f> ParameterDeclarations::addVector(char const* key, char const* label,
                                                                            Imath::V3f const& value)
{
    ParameterDeclaration p = make(ParameterDeclaration::Kind::Vector, key, label);
    p.vector = value;
    return add<Imath::V3f>(p);
}

ParameterDeclarations::Builder<Imath::V3f> ParameterDeclarations::addVector(char const* key, char const* label,
                                                                            char const* expression)
{
    ParameterDeclaration p = make(ParameterDeclaration::Kind::Vector, key, label);
    p.text = expression;
    return add<Imath::V3f>(p);
}

ParameterDeclarations::Builder<std::string> ParameterDeclarations::addString(char const* key, char const* label,
                                                                             char const* value)
{
    ParameterDeclaration p = make(ParameterDeclaration::Kind::String, key, label);
    p.text = value;
    return add<std::string>(p);
}

ParameterDeclarations::Builder<Imath::V3f> ParameterDeclarations::addColor(char const* key, char const* label,
                                                                           Imath::V3f const& value)
{
    ParameterDeclaration p = make(ParameterDeclaration::Kind::Color, key, label);
    p.vector = value;
    return add<Imath::V3f>(p);
}

ParameterDeclarations::Builder<Imath::V3f> ParameterDeclarations::addPoint(char const* key, char const* label,
                                                                           Imath::V3f const& value)
{
    ParameterDeclaration p = make(ParameterDeclaration::Kind::Point, key, label);
    p.vector = value;
    return add<Imath::V3f>(p);
}

namespace
{

// A seed for this thread's generator: the system's entropy source, or the
// clock where it cannot be opened.
std::uint32_t entropySeed()
{
    // Both opening the device and drawing from it can throw, so both stand inside the try.
    try
    {
        std::random_device device("default");
        return device();
    }
    catch (std::exception const&)
    {
        // The cast keeps the low 32 bits of the tick count, the part that changes fastest.
        return static_cast<std::uint32_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count());
    }
}

} // namespace

int drawSeedDefault()
{
    // Opening the entropy source costs far more than a draw, and graphs copy
    // many nodes: each thread opens it once and then draws from its own
    // generator.
    thread_local std::mt19937 twister(entropySeed());
    // The remainder lies in 0 to 99998: a draw of 99998 stays as it is, and 100000 gives 1.
    return static_cast<int>(twister() % 99999u);
}

int seedDefaultFor(ID const& id)
{
    // Every nil ID has the same bytes, so hashing them would give all such nodes one seed.
    if (id.isNil())
        return drawSeedDefault();
    MurmurHash hash;
    static char const kSalt[] = "seed default";
    // sizeof counts the terminating zero, so 13 bytes go in ahead of the ID. Changing the salt,
    // its length or the append order changes the default seed of every node that has an ID.
    hash.append(kSalt, sizeof(kSalt), 1);
    hash.append(id.bytes().data(), id.bytes().size(), 1);
    return static_cast<int>(hash.fold32() % 99999u);
}

void declareParameters(zkQuorNode& node, ParameterDeclarations const& parameters)
{
    using Kind = ParameterDeclaration::Kind;
    for (ParameterDeclaration const& p : parameters.all())
    {
        // The tab is set before the parameter is created, so that the parameter itself falls under
        // it. A null tab leaves the node's current one in force.
        if (p.tab)
            node.setTab(p.tab);
        std::shared_ptr<zkQuorParameter> parameter;
        // There is no default case: a new Kind needs its own case here, or parameter stays null
        // and is dereferenced below.
        switch (p.kind)
        {
        case Kind::Float:
            // Declared expression text wins over the text made from a number.
            parameter = node.createParameterFloat(p.key, p.text ? std::string(p.text) : p.valueText, p.label);
            break;
        case Kind::Int:
            // The seed follows the node's ID as it is at this moment, so an ID assigned later does
            // not affect it.
            parameter = node.createParameterInt(p.key, p.drawnSeed ? seedDefaultFor(node.id()) : static_cast<int>(p.number),
                                                p.label, p.uiType);
            parameter->drawnDefault = p.drawnSeed;
            break;
        case Kind::Boolean: parameter = node.createParameterBoolean(p.key, p.number != 0.0f, p.label); break;
        case Kind::Vector:
            parameter = node.createParameterVector(p.key, p.text ? std::string(p.text) : p.valueText, p.label);
            break;
        case Kind::String:
            parameter = node.createParameterString(p.key, p.text ? p.text : "", p.label, p.uiType);
            break;
        case Kind::Color: parameter = node.createParameterColor(p.key, p.valueText, p.label); break;
        case Kind::Point: parameter = node.createParameterPoint(p.key, p.valueText, p.label); break;
        }
        // Without a declared range the parameter keeps the limits it was created with; the
        // record's own 0 and 10 are not copied.
        if (p.hasSoftRange)
        {
            parameter->softMin = p.softMin;
            parameter->softMax = p.softMax;
        }
        parameter->valueRule = p.rule;
        if (p.options)
            parameter->setEnumOptions(p.options);
        if (p.expressionHint)
            parameter->expressionHint = true;
    }
}

bool NodeDeclaration::takes(GeometryType type) const
{
    switch (accepts)
    {
    case Accepts::Fibres: return type == GeometryType::Fibres;
    case Accepts::Particles: return type == GeometryType::Particles;
    case Accepts::MeshesAndFibres: return type == GeometryType::Mesh || type == GeometryType::Fibres;
    case Accepts::MeshesParticlesAndFibres:
        return type == GeometryType::Mesh || type == GeometryType::Particles || type == GeometryType::Fibres;
    // Everything ends up here, as would any new enumerator left without a case.
    default: return true;
    }
}

ParameterReader::ParameterReader(zkQuorNode& node, ParameterDeclarations const& parameters)
{
    zkQuorNode::DataBlock* const block = node.getDataBlock();
    // Without a block both cells stay null and every query is null, so single reads give zero,
    // false or an empty string, and evaluate returns early.
    if (block)
    {
        m_uniformCell = block->uniformIndexCell();
        m_vertexCell = block->vertexIndexCell();
    }
    m_queries.reserve(parameters.all().size());
    // A null is pushed too, since skipping an entry would shift every later handle onto the wrong
    // query.
    for (ParameterDeclaration const& p : parameters.all())
        m_queries.push_back(block ? block->getParameter(p.key) : nullptr);
}

float ParameterReader::operator()(DeclaredParameter<float> p) const
{
    // The index is not range-checked, so the handle must come from the same declarations this
    // reader was built with.
    zkQuorParameterQuery const* q = m_queries[p.index];
    return q ? q->asFloat() : 0.0f;
}

int ParameterReader::operator()(DeclaredParameter<int> p) const
{
    zkQuorParameterQuery const* q = m_queries[p.index];
    return q ? q->asInt() : 0;
}

bool ParameterReader::operator()(DeclaredParameter<bool> p) const
{
    zkQuorParameterQuery const* q = m_queries[p.index];
    return q && q->asBoolean();
}

Imath::V3f ParameterReader::operator()(DeclaredParameter<Imath::V3f> p) const
{
    zkQuorParameterQuery const* q = m_queries[p.index];
    return q ? q->asVector() : Imath::V3f(0.0f);
}

std::string ParameterReader::operator()(DeclaredParameter<std::string> p) const
{
    zkQuorParameterQuery const* q = m_queries[p.index];
    return q ? q->asString() : std::string();
}

bool ParameterReader::evaluate(std::size_t index, ElementIndices const& at, std::vector<Imath::V3f>& values,
                                 Imath::V3f& constant) const
{
    zkQuorParameterQuery const* q = m_queries[index];
    int const count = at.count();
    // Zeroed first so that the early return below reports a constant zero. The caller then holds
    // one zero entry even when count is 0.
    constant = Imath::V3f(0.0f);
    // Nothing is read where there is no element: a value that breaks the
    // parameter's rule only at elements the loop skips is never refused.
    if (!q || !m_uniformCell || count == 0)
        return true;
    *m_uniformCell = at.uniform(0);
    *m_vertexCell = at.vertex(0);
    // The block sits on element 0 before the query is asked for a value. If the loop below runs,
    // it binds element 0 a second time, so bind must tolerate the repeat.
    at.bind(0);
    if (q->isConstant())
    {
        constant = q->asVector();
        return true;
    }
    // Sized before the range calls, which write straight through values.data().
    values.resize(static_cast<std::size_t>(count));
    // A binding that answers a run of one index in one go depends on that
    // index alone.
    int const vertexRun = at.vertexRun();
    // For the vertices 40 to 44 of strand 7, vertexRun is 40 and uniformRun is -1, so only this
    // range call is tried. For points both are runs, and the vertex index goes first.
    if (vertexRun >= 0 && q->vectorRange(m_vertexCell, vertexRun, count, values.data()))
        return false;
    int const uniformRun = at.uniformRun();
    if (uniformRun >= 0 && q->vectorRange(m_uniformCell, uniformRun, count, values.data()))
        return false;
    // Takes any pair of sequences, including the listed strands, for which both runs are -1.
    if (q->elementValues(m_uniformCell, at.uniformSequence(), m_vertexCell, at.vertexSequence(), count,
                         values.data()))
        return false;
    // The last resort, and the only place that binds elements past the first. It writes all count
    // entries, so nothing from a declined range call remains.
    for (int i = 0; i < count; ++i)
    {
        *m_uniformCell = at.uniform(i);
        *m_vertexCell = at.vertex(i);
        at.bind(i);
        values[static_cast<std::size_t>(i)] = q->asVector();
    }
    return false;
}

namespace
{

template <typename T, typename Convert>
ParameterValues<T> const& fill(ParameterValues<T>& out, std::vector<T>& values, bool constant,
                               std::vector<Imath::V3f> const& vectors, Imath::V3f const& value, Convert convert)
{
    // When constant is true, vectors may still hold an earlier range's values, so only value is
    // read.
    if (constant)
    {
        values.assign(1, convert(value));
    }
    else
    {
        values.resize(vectors.size());
        for (std::size_t i = 0; i < vectors.size(); ++i)
            values[i] = convert(vectors[i]);
    }
    return out;
}

} // namespace

ParameterValues<float> const& ParameterReader::operator()(DeclaredParameter<float> p, ElementIndices const& at,
                                                          ParameterValues<float>& out) const
{
    Imath::V3f constant;
    bool const isConstant = evaluate(p.index, at, out.m_vectors, constant);
    fill(out, out.m_values, isConstant, out.m_vectors, constant, [](Imath::V3f const& v) { return v.x; });
    // Taken after fill, which may reallocate the storage; the pointer holds until out is filled
    // again.
    out.m_data = out.m_values.data();
    // With mask 0 any index reads entry 0, as 5 & 0 is 0; with all bits set, 5 stays 5. Reads
    // therefore need no branch.
    out.m_mask = isConstant ? 0 : ~std::size_t(0);
    return out;
}

ParameterValues<int> const& ParameterReader::operator()(DeclaredParameter<int> p, ElementIndices const& at,
                                                        ParameterValues<int>& out) const
{
    Imath::V3f constant;
    bool const isConstant = evaluate(p.index, at, out.m_vectors, constant);
    // The conversion goes through QuorSample::asInt rather than a plain cast of x.
    fill(out, out.m_values, isConstant, out.m_vectors, constant,
         [](Imath::V3f const& v) { return QuorSample(v).asInt(); });
    out.m_data = out.m_values.data();
    out.m_mask = isConstant ? 0 : ~std::size_t(0);
    return out;
}

ParameterValues<Imath::V3f> const& ParameterReader::operator()(DeclaredParameter<Imath::V3f> p,
                                                               ElementIndices const& at,
                                                               ParameterValues<Imath::V3f>& out) const
{
    Imath::V3f constant;
    // No conversion is needed, so evaluate writes directly into m_values and m_vectors is not
    // used.
    bool const isConstant = evaluate(p.index, at, out.m_values, constant);
    if (isConstant)
        out.m_values.assign(1, constant);
    out.m_data = out.m_values.data();
    out.m_mask = isConstant ? 0 : ~std::size_t(0);
    return out;
}

} // namespace ZK
