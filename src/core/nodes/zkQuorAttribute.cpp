/*
 * Builds and fills attributes on one geometry object at a time, in three phases that share state
 * through m_tables and m_outputs. preObject gathers the inputs into Tables and sizes the arrays in
 * Outputs, engine fills those arrays for the element range it is given, and postObject attaches
 * the finished attribute, records the mapping and drops both structs. Sizing comes first so that
 * engine calls for different ranges write into existing storage at their own elements. The new
 * attribute stays off the object until postObject, while the geometric attributes are added to it
 * already in preObject.
 */
#include "nodes/zkQuorAttribute.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "foundation/zkConvert.h"
#include "framework/zkQuorParameter.h"
#include "framework/zkQuorParameterQuery.h"
#include "framework/zkQuorTypeRegistry.h"
#include "geometry/zkAttributeValues.h"
#include "geometry/zkGeoFibresFn.h"
#include "geometry/zkGeoTriMeshFn.h"
#include "geometry/zkGeometricAttributes.h"
#include "nodes/zkQuorNodeSupport.h"
#include "strands/zkQuorData.h"
#include "strands/zkQuorGroomSampleData.h"
#include "strands/zkQuorStrandSystem.h"

using Imath::V3f;
namespace AT = ZK::AttributeTypes;

namespace
{

// The position in this list is the parameter's value: preObject takes 0 as float and everything
// else as vector, so the order must not change alone.
char const* const s_typeOptions[] = {"Float", "Vector", nullptr};
// Positions are decoded by detailOf, so 0 is "Uniform" and 3 is "Constant"; a reordering here
// needs the same change there.
char const* const s_detailOptions[] = {"Uniform", "Vertex", "Varying", "Constant", nullptr};
// Position 0 adds no marker at all; prepareGeometric stores position 1 as 0 and position 2 as 1.
char const* const s_curveBasisOptions[] = {"As Is", "B-Spline", "Catmull-Rom", nullptr};

// The members double as typed handles: the rest of the code reads a value by passing the member to
// a ParameterReader, not by repeating its string name.
struct AttributeParameters : ZK::ParameterDeclarations
{
    ZK::DeclaredParameter<std::string> attribute = addString("attribute", "Attribute", "");
    // A float attribute uses only the first component. With the default of one, a sampled groom
    // value passes through unchanged.
    ZK::DeclaredParameter<V3f> value = addVector("default", "Default", V3f(1.0f, 1.0f, 1.0f));
    ZK::DeclaredParameter<int> type = addInt("type", "Attribute Type", 0).options(s_typeOptions);
    ZK::DeclaredParameter<int> detail = addInt("detail", "Detail Type", 0).options(s_detailOptions);

    ZK::DeclaredParameter<bool> addMapping =
        addBoolean("addMapping", "Map As Renderable Attribute", false).tab("Mapping");
    // Left empty, this falls back to the "attribute" name, and an empty "mapping" falls back to
    // the result. With "attribute" set to "width" and both others empty, "width" is mapped to
    // "width".
    ZK::DeclaredParameter<std::string> attributeForMap = addString("attributeformap", "Attribute", "");
    ZK::DeclaredParameter<std::string> mapping = addString("mapping", "Mapping", "");

    ZK::DeclaredParameter<bool> sampleGroom = addBoolean("sampleGroom", "Sample Groom", false).tab("Groom");
    ZK::DeclaredParameter<std::string> groomAttribute = addString("groomAttribute", "Groom Attribute", "");
    // When off, the multiplier is the value at the first usable guide, and the weights are
    // ignored.
    ZK::DeclaredParameter<bool> interpolateSamples = addBoolean("interpolateSamples", "Interpolate Samples", true);

    // Takes effect on fibres only, and there only for strands that are in the node's group.
    ZK::DeclaredParameter<bool> setLength = addBoolean("setLength", "Set Length", false).tab("Geometric");
    ZK::DeclaredParameter<float> setLengthValue = addFloat("setLengthValue", "Length Value", "$length").atLeast(0.0f);
    ZK::DeclaredParameter<bool> addPref = addBoolean("addPref", "Add Reference Position ( Pref )", false);
    ZK::DeclaredParameter<bool> addRootPosition = addBoolean("addRootPosition", "Add Root Position ( Surf_P )", false);
    ZK::DeclaredParameter<bool> addTangent = addBoolean("addTangent", "Add Tangent ( tangent )", false);
    ZK::DeclaredParameter<bool> addFaceIndex = addBoolean("addFaceIndex", "Add Face Index ( faceindex )", false);
    ZK::DeclaredParameter<bool> addVertexCoords =
        addBoolean("addVertexCoords", "Add Per Vertex Texture Coordinates ( vtxcoord )", false);
    ZK::DeclaredParameter<bool> addArcLength = addBoolean("addArcLength", "Add Arc Length ( arcLength )", false);
    ZK::DeclaredParameter<int> curveBasis =
        addInt("curveBasis", "RiCurve Basis ( Renderman )", 0).options(s_curveBasisOptions);
};

AttributeParameters const& parameters()
{
    return ZK::declared<AttributeParameters>();
}

// The detail type a "detail" option selects; anything unknown is "Uniform".
AT::DetailType detailOf(int option)
{
    switch (option)
    {
    case 1: return AT::Vertex;
    case 2: return AT::Varying;
    case 3: return AT::Constant;
    default: return AT::Uniform;
    }
}

// A missing query gives zero rather than the parameter's default, in both specialisations.
template <typename T>
T fromDefault(zkQuorParameterQuery const* query);
template <>
float fromDefault<float>(zkQuorParameterQuery const* query)
{
    return query ? query->asFloat() : 0.0f;
}
template <>
V3f fromDefault<V3f>(zkQuorParameterQuery const* query)
{
    return query ? query->asVector() : V3f(0.0f);
}

// A value read as the attribute's element type: a float reads the first component.
template <typename T>
T fromValue(V3f const& value);
template <>
float fromValue<float>(V3f const& value)
{
    return value.x;
}
template <>
V3f fromValue<V3f>(V3f const& value)
{
    return value;
}

// A new attribute, not part of any object yet, holding count zeros: a kept
// array where one fits, zeroed (or mapped and zeroed) on many threads.
template <typename T>
std::shared_ptr<ZK::Attribute<T>> detachedAttribute(AT::DetailType detail, std::size_t count,
                                                    std::vector<T>*& values)
{
    // The caller gets the values pointer in addition to the attribute. It points into the
    // attribute's own storage, so it is usable only while the attribute is alive.
    auto attribute = std::make_shared<ZK::Attribute<T>>(detail, AT::Static);
    values = &attribute->writable(attribute->time());
    *values = ZK::AttributeContainer::newSample<T>(count, ZK::AttributeContainer::Fill::Zero);
    return attribute;
}

} // namespace

std::shared_ptr<ZK::QuorTypeFactory> zkQuorAttribute::factory = ZK::QuorTypeFactory::create<zkQuorAttribute>();

ZK::NodeDeclaration const& zkQuorAttribute::declaration()
{
    static ZK::NodeDeclaration const declaration{"attribute", "Attribute", 1, 2, false, {}, ZK::Accepts::Everything,
                                                parameters()};
    return declaration;
}

// Defined here because the header only forward-declares GeoFibresFn, and destroying the unique_ptr
// in Outputs needs the complete type.
zkQuorAttribute::~zkQuorAttribute() = default;

void zkQuorAttribute::initialize()
{
    // The base class goes first, and the parameter is looked up afterwards; if the lookup finds
    // nothing, the restriction is simply not set.
    zkQuorDeclaredNode<zkQuorAttribute>::initialize();
    // Its "$length" default only means something on fibres.
    if (auto const lengthValue = parameter(parameters().setLengthValue))
        lengthValue->geometryTypes = {ZK::GeometryType::Fibres};
}

// Instances are accepted although preObject builds no named attribute for them: postObject can
// still map an attribute they already carry.
bool zkQuorAttribute::accepts(ZK::GeometryType type) const
{
    switch (type)
    {
    case ZK::GeometryType::Mesh:
    case ZK::GeometryType::Particles:
    case ZK::GeometryType::Fibres:
    case ZK::GeometryType::Instance:
    case ZK::GeometryType::Feather:
    case ZK::GeometryType::Braid: return true;
    default: return false;
    }
}

// Null when the attribute under construction holds vectors. At most one of the two value pointers
// is set, and engine picks the element type by testing this one.
template <>
std::vector<float>* zkQuorAttribute::Outputs::targetValues<float>() const
{
    return floatValues;
}

template <>
std::vector<V3f>* zkQuorAttribute::Outputs::targetValues<V3f>() const
{
    return vectorValues;
}

// Runs at both ends of an object's processing. At the start it keeps a failed preObject from
// leaving the previous object's pointers behind, and at the end it lets go of the shared groom,
// mesh and attribute.
void zkQuorAttribute::clear()
{
    m_tables = Tables();
    m_outputs = Outputs();
}

bool zkQuorAttribute::preObject()
{
    clear();
    // Built in locals and moved into the members at the very end, so a failure on the way leaves
    // the members in their cleared state.
    Tables tables;
    Outputs outputs;
    DataBlock& block = *getDataBlock();
    std::shared_ptr<ZK::GeoObject> const object = block.object();
    // Comes before the parameter reads below, which are made once per object, including the value
    // of a "Constant" attribute.
    ZK::selectFirstElement(block);
    ZK::ParameterReader const q = readParameters();
    auto const& p = parameters();
    ZK::GeometryType const type = object->getGeometryType();
    tables.fibres = type == ZK::GeometryType::Fibres;
    tables.setLength = tables.fibres && q(p.setLength);
    // Write access is requested only when strand lengths will be set, since that is the one case
    // where the engine changes the fibres themselves.
    if (tables.fibres)
        tables.layout = ZK::StrandLayout(*object, tables.setLength ? ZK::StrandLayout::Access::Write
                                                                   : ZK::StrandLayout::Access::Read);

    std::string const name = q(p.attribute);
    // An empty name skips only the named attribute; the geometric attributes further down are
    // still prepared.
    if (!name.empty() && type != ZK::GeometryType::Instance)
    {
        bool const floatKind = q(p.type) == 0;
        prepareGroom(tables, floatKind);
        AT::DetailType const detail = detailOf(q(p.detail));
        std::uint64_t const count = object->getAttributeDetailCount(detail);
        // Checked before prepareGeometric, so a rejected object has not been given any geometric
        // attributes. It also guarantees that element 0 exists for the "Constant" case below.
        if (count == 0)
        {
            error("Unable to resolve element count for input object");
            return false;
        }
        tables.detail = detail;
        if (floatKind)
            outputs.attribute = detachedAttribute<float>(detail, count, outputs.floatValues);
        else
            outputs.attribute = detachedAttribute<V3f>(detail, count, outputs.vectorValues);
        // A constant has a single value, so it is written here and engine skips it. The groom
        // multiplier is not applied on this path.
        if (detail == AT::Constant)
        {
            zkQuorParameterQuery const* value = q.query(p.value);
            if (outputs.floatValues)
                (*outputs.floatValues)[0] = fromDefault<float>(value);
            else
                (*outputs.vectorValues)[0] = fromDefault<V3f>(value);
        }
    }
    prepareGeometric(tables, outputs, object);
    m_tables = std::move(tables);
    // The raw value pointers survive this move: they point into the attribute, whose ownership
    // moves along with them, not into the local struct.
    m_outputs = std::move(outputs);
    return true;
}

// The groom of input 1 and its attribute, when "Sample Groom" asks for them.
void zkQuorAttribute::prepareGroom(Tables& tables, bool floatKind)
{
    ZK::ParameterReader const q = readParameters();
    auto const& p = parameters();
    std::shared_ptr<zkQuorData> const groomInput = input(1);
    // Returning here, or at either exit below, leaves tables.groom empty. The new attribute is
    // then built from the parameter alone, with multipliers of one.
    if (!q(p.sampleGroom) || !groomInput || !groomInput->strandSystem)
        return;
    std::string const attributeName = q(p.groomAttribute);
    std::shared_ptr<zkQuorStrandSystem> const groom = groomInput->strandSystem;
    std::shared_ptr<ZK::AttributeBase> const attribute = groom->strandAttributes.getAttribute(attributeName);
    if (groom->systemType == 0)
    {
        if (!attribute)
            return;
        // This does not stop the object: preObject carries on and the float attribute gets its
        // unmultiplied values. The opposite case, a float groom attribute for a vector attribute,
        // reports nothing and simply does not multiply.
        if (floatKind && attribute->type() == AT::Vector)
        {
            error("Unable to sample a vector groom attribute into a new float attribute");
            return;
        }
    }
    tables.groom = groom;
    // Only an attribute of the new attribute's own element type multiplies.
    if (attribute && attribute->type() == (floatKind ? AT::Float : AT::Vector))
        tables.groomAttribute = attribute;
    // The weight queries run from many threads: build their trees now.
    groom->prepareForThreading();

    ZK::GeoObject const& object = *currentObject();
    // Fibres get their rest data from the strand layout instead. Here the undeformed arrays are
    // preferred, and the current "P" and "N" stand in when those are not readable.
    if (!tables.fibres)
    {
        std::size_t const count = object.getAttributeDetailCount(AT::Uniform);
        tables.Pundef = ZK::readableValues<V3f>(object, "Pundef", count);
        if (!tables.Pundef)
            tables.Pundef = ZK::readableValues<V3f>(object, "P", count);
        tables.Nundef = ZK::readableValues<V3f>(object, "Nundef", count);
        if (!tables.Nundef)
            tables.Nundef = ZK::readableValues<V3f>(object, "N", count);
        tables.ids = ZK::readableValues<float>(object, "id", count);
    }
    tables.seed = ZK::nodeSeedValue(*this);
}

void zkQuorAttribute::prepareGeometric(Tables& tables, Outputs& outputs,
                                         std::shared_ptr<ZK::GeoObject> const& object)
{
    ZK::ParameterReader const q = readParameters();
    auto const& p = parameters();
    ZK::GeometryType const type = object->getGeometryType();
    std::shared_ptr<zkQuorData> const data = output();
    // Does nothing when there is no output data, so the callers below need not test for it.
    auto map = [&](char const* name, char const* hostName) {
        if (data)
            data->mapAttribute(type, name, hostName);
    };
    std::vector<V3f> const* P = ZK::readableValues<V3f>(*object, ZK::GeoObject::kPositions, 0);
    std::size_t const points = P ? P->size() : 0;

    if (q(p.addPref) && P &&
        (type == ZK::GeometryType::Mesh || type == ZK::GeometryType::Particles || tables.fibres ||
         type == ZK::GeometryType::Feather))
    {
        // Copied out before addAttribute changes the object, so P is not read after that change.
        // The assignment below also gives the attribute its size, which is why it is added with a
        // count of 0.
        std::vector<V3f> const copy = *P;
        auto const pref = object->addAttribute<V3f>("Pref", AT::Vertex, 0, AT::Static);
        ZK::writableValues(*pref) = copy;
        map("Pref", "Pref");
    }

    if (tables.fibres)
    {
        std::size_t const strands = elementCount(object);
        if (q(p.addRootPosition))
        {
            outputs.root = &ZK::writableValues(*object->addAttribute<V3f>("root", AT::Uniform, strands, AT::Static));
            map("root", "surf_P");
        }
        if (q(p.addTangent))
            outputs.tangent =
                &ZK::writableValues(*object->addAttribute<V3f>("tangent", AT::Vertex, points, AT::Static));
        // The attribute is not computed here: one already on the fibres has its hidden flag
        // cleared, with its other flags kept, and is then mapped. Without one, nothing happens.
        if (q(p.addFaceIndex))
        {
            if (std::shared_ptr<ZK::AttributeBase> const faceIndex = object->getAttribute("faceindex"))
            {
                faceIndex->setFlags(faceIndex->flags() & ~AT::Hidden);
                map("faceindex", "faceindex");
            }
        }
        if (q(p.addArcLength))
        {
            outputs.arcLength =
                &ZK::writableValues(*object->addAttribute<float>("arcLength", AT::Uniform, strands, AT::Static));
            map("arcLength", "arcLength");
        }
        int const basis = q(p.curveBasis);
        // "As Is" leaves the object without a marker, which differs from "B-Spline", where the
        // attribute exists and holds 0.
        if (basis >= 1)
        {
            auto const curveBasis = object->addAttribute<int>("curveBasis", AT::Constant, 0, AT::Static);
            if (basis <= 2)
                ZK::writableValues(*curveBasis).push_back(basis == 1 ? 0 : 1);
        }
        if (tables.setLength)
        {
            outputs.fibresFn = std::make_unique<ZK::GeoFibresFn>(object, "P", "N");
            tables.length = ZK::readableValues<float>(*object, "length", tables.layout.strandCount());
        }
        // An unusable layout has no strand positions to work from, so clearing these pointers and
        // the flag makes geometricValues skip all strand work. Attributes added above stay on the
        // object.
        if (!tables.layout.valid())
        {
            outputs.root = outputs.tangent = nullptr;
            outputs.arcLength = nullptr;
            tables.setLength = false;
        }
    }

    // The output pointer is set only when a mesh function set was obtained, which is what lets
    // geometricValues dereference tables.mesh without a test of its own.
    if (type == ZK::GeometryType::Mesh && q(p.addVertexCoords))
    {
        std::shared_ptr<zkQuorData> const source = input(0);
        tables.mesh = source ? source->getTriMeshFn(object) : nullptr;
        if (tables.mesh)
            outputs.vtxcoord =
                &ZK::writableValues(*object->addAttribute<V3f>("vtxcoord", AT::Vertex, points, AT::Static));
    }
}

void zkQuorAttribute::engine(Range const& range)
{
    // Runs before the early return because geometric attributes can be wanted without a named one,
    // or along with a constant.
    geometricValues(m_tables, range, m_outputs);
    if (!m_outputs.attribute || m_tables.detail == AT::Constant)
        return;
    if (m_outputs.floatValues)
        assignAttribute<float>(m_tables, range, m_outputs);
    else
        assignAttribute<V3f>(m_tables, range, m_outputs);
}

void zkQuorAttribute::geometricValues(Tables const& tables, Range const& range, Outputs& outputs)
{
    if (outputs.vtxcoord)
    {
        // The range is clamped to the array, which has one entry per position and is empty when
        // there are none.
        std::size_t const end = std::min<std::size_t>(range.end(), outputs.vtxcoord->size());
        for (std::size_t i = range.begin(); i < end; ++i)
            (*outputs.vtxcoord)[i] = ZK::pointTextureCoordinate(*tables.mesh, i);
    }
    if (!tables.fibres || !(outputs.root || outputs.tangent || outputs.arcLength || tables.setLength))
        return;
    ZK::ParameterReader const q = readParameters();
    auto const& p = parameters();
    std::vector<V3f> const& P = tables.layout.positions();
    // The strands whose length is set, each at its root.
    std::vector<int> elements, roots;
    std::vector<ZK::StrandSlice> slices;
    // The first pass reads positions and collects the strands to change; lengths are set only
    // after it. Roots, tangents and arc lengths therefore describe each strand as it was before
    // its new length.
    for (std::size_t s = range.begin(); s != range.end(); ++s)
    {
        ZK::StrandSlice strand;
        if (!tables.layout.strand(s, strand))
            continue;
        if (outputs.root && !strand.empty())
            (*outputs.root)[s] = P[strand.root];
        // The tangent array is laid out like the positions, one entry per vertex, so the same root
        // offset applies to both.
        if (outputs.tangent)
            ZK::strandTangents(P.data() + strand.root, strand.count, outputs.tangent->data() + strand.root);
        if (outputs.arcLength)
            (*outputs.arcLength)[s] = ZK::polylineLength(P.data() + strand.root, strand.count);
        // The group limits length changes only; the values written above cover strands outside it
        // too.
        if (!tables.setLength || !inGroup(tables.layout.elementId(s)))
            continue;
        elements.push_back(static_cast<int>(s));
        roots.push_back(static_cast<int>(strand.root));
        slices.push_back(strand);
    }
    ZK::ParameterValues<float> lengths;
    // One query evaluates the parameter for all collected strands. Entry k of elements, roots,
    // slices and lengths belongs to the same strand.
    q(p.setLengthValue, ZK::ElementIndices::strands(elements.data(), roots.data(), static_cast<int>(elements.size())),
      lengths);
    for (std::size_t k = 0; k != elements.size(); ++k)
    {
        std::size_t const s = static_cast<std::size_t>(elements[k]);
        float const length = lengths[k];
        // The strand's "length" attribute is preferred when it was readable; otherwise the length
        // is taken from the layout.
        float const current = tables.length ? (*tables.length)[s] : tables.layout.length(s, slices[k]);
        // Skips strands that already have the wanted length up to float rounding. For a length of
        // 2 the tolerance is about 2.4e-7; for a length of 0 only an exact match is skipped.
        if (std::fabs(length - current) <= std::numeric_limits<float>::epsilon() * std::fabs(length))
            continue;
        outputs.fibresFn->setStrandLength(s, length);
    }
}

template <typename T>
void zkQuorAttribute::assignAttribute(Tables const& tables, Range const& range, Outputs& outputs)
{
    ZK::ParameterReader const q = readParameters();
    auto const& p = parameters();
    std::vector<T>& out = *outputs.targetValues<T>();

    // Indexed from the start of the range, not of the object: in a range beginning at 16, strand
    // 18 uses entry 2. Ones leave the values unchanged when no groom is sampled.
    std::vector<T> multipliers(range.size(), T(1));
    // The cast is sound because prepareGroom keeps the groom attribute only if its element type
    // equals that of the new attribute, which also decided T.
    if (tables.groom && tables.groomAttribute)
        sampleGroomAttribute<T>(tables, range, static_cast<ZK::Attribute<T> const&>(*tables.groomAttribute),
                                  q(p.interpolateSamples), multipliers);

    ZK::ParameterValues<V3f> values;
    if (tables.fibres)
    {
        bool const perVertex = tables.detail == AT::Vertex || tables.detail == AT::Varying;
        if (!perVertex)
        {
            // The per-strand value is read at the strand's root vertex (a
            // strand without vertices at the root before it).
            std::vector<int> elements, roots;
            int root = 0;
            for (std::size_t s = range.begin(); s != range.end(); ++s)
            {
                ZK::StrandSlice strand;
                if (tables.layout.strand(s, strand))
                    root = static_cast<int>(strand.root);
                // Tested after root has been updated, so a strand without room in the output still
                // supplies the root for those following it.
                if (s >= out.size())
                    continue;
                elements.push_back(static_cast<int>(s));
                roots.push_back(root);
            }
            q(p.value, ZK::ElementIndices::strands(elements.data(), roots.data(), static_cast<int>(elements.size())),
              values);
            for (std::size_t k = 0; k != elements.size(); ++k)
            {
                std::size_t const s = static_cast<std::size_t>(elements[k]);
                out[s] = fromValue<T>(values[k]) * multipliers[s - range.begin()];
            }
            return;
        }
        // Strands whose vertices follow each other are read in one go.
        ZK::VertexRuns runs;
        // The first function rejects strands whose vertices would run past the output. The second
        // gets each run with the vertex index where its values start: with first at 40, vertex 44
        // reads values[4].
        runs.forEach(
            tables.layout, range.begin(), range.end(), [&](ZK::StrandSlice const& strand) { return strand.end() <= out.size(); },
            [&](ZK::ElementIndices const& at, std::vector<ZK::VertexRuns::Strand> const& strands, std::size_t first) {
                q(p.value, at, values);
                for (ZK::VertexRuns::Strand const& strand : strands)
                {
                    // One multiplier serves the whole strand, because the groom is sampled once
                    // per strand and not per vertex.
                    T const& multiplier = multipliers[strand.index - range.begin()];
                    for (std::size_t v = strand.slice.root; v != strand.slice.end(); ++v)
                        out[v] = fromValue<T>(values[v - first]) * multiplier;
                }
            });
        return;
    }
    std::size_t const end = std::min<std::size_t>(range.end(), out.size());
    // Guards the unsigned subtraction below. For a range beginning at 10 and an output of 8
    // elements, end is 8, and end minus begin would wrap to a huge count.
    if (end <= range.begin())
        return;
    int const first = static_cast<int>(range.begin());
    q(p.value, ZK::ElementIndices::points(first, static_cast<int>(end - range.begin())), values);
    for (std::size_t e = range.begin(); e < end; ++e)
        out[e] = fromValue<T>(values[e - range.begin()]) * multipliers[e - range.begin()];
}

void zkQuorAttribute::Tables::groomQueryPoint(std::size_t e, V3f& position, V3f& normal, int& id) const
{
    if (fibres)
    {
        ZK::StrandSlice strand;
        layout.strand(e, strand);
        position = layout.restRoot(e, strand);
        normal = layout.restNormal(e);
        id = layout.elementId(e);
        return;
    }
    position = Pundef ? (*Pundef)[e] : V3f(0.0f);
    // Missing normals become zero vectors, whereas missing positions have already made
    // sampleGroomAttribute return.
    normal = Nundef ? (*Nundef)[e] : V3f(0.0f);
    // Ids are stored as floats and converted to int; without them the element's index serves as
    // its id.
    id = ids ? ZK::truncateToInt((*ids)[e]) : static_cast<int>(e);
}

template <typename T>
void zkQuorAttribute::sampleGroomAttribute(Tables const& tables, Range const& range,
                                             ZK::Attribute<T> const& groomAttribute, bool interpolate,
                                             std::vector<T>& multipliers)
{
    // Without rest positions there is nowhere to ask the groom: no multiplier.
    if (!tables.fibres && !tables.Pundef)
        return;
    std::vector<T> const& groomValues = groomAttribute.readable(groomAttribute.time());
    ZK::QuorGroomSampleData sample;
    for (std::size_t e = range.begin(); e != range.end(); ++e)
    {
        V3f position, normal;
        int id = 0;
        tables.groomQueryPoint(e, position, normal, id);
        // A fresh generator per element, made from the node's seed and the element's id, keeps the
        // result independent of how elements are split into ranges and of the order they are
        // visited in.
        Imath::Rand48 random = ZK::elementRandom(tables.seed, id);
        tables.groom->getGroomWeightValues(position, normal, random, sample);
        // The smallest of the three sizes bounds the loop, so neither array is read past its end
        // if the reported count is larger.
        std::size_t const count = std::min({sample.count, sample.guideIndices.size(), sample.weights.size()});
        // Starts at zero, so an element for which the groom yields no usable guide ends up with a
        // zero value, not an unmultiplied one.
        T multiplier(0);
        for (std::size_t k = 0; k < count; ++k)
        {
            int const index = sample.guideIndices[k];
            // Guides without a value in the groom attribute are passed over, and the remaining
            // weights are not rescaled to make up for them.
            if (index < 0 || static_cast<std::size_t>(index) >= groomValues.size())
                continue;
            T const& groomValue = groomValues[static_cast<std::size_t>(index)];
            if (!interpolate)
            {
                multiplier = groomValue;
                break;
            }
            // A weighted sum: groom values 2 and 4 with weights 0.25 and 0.75 give 0.5 + 3 = 3.5.
            multiplier += groomValue * sample.weights[k];
        }
        multipliers[e - range.begin()] = multiplier;
    }
}

void zkQuorAttribute::postObject()
{
    std::shared_ptr<ZK::GeoObject> const object = currentObject();
    ZK::ParameterReader const q = readParameters();
    auto const& p = parameters();
    std::string const name = q(p.attribute);
    if (object && m_outputs.attribute)
    {
        // An attribute of the same name is replaced only now, so it stayed on the object while the
        // engine was evaluating parameters.
        object->removeAttribute(name);
        object->addAttribute(name, m_outputs.attribute);
    }
    // Follows the installation, so that the attribute just built can be found and mapped. It also
    // works without one, for an attribute the object already had.
    if (object && q(p.addMapping))
    {
        std::string source = q(p.attributeForMap);
        if (source.empty())
            source = name;
        if (!source.empty())
        {
            std::string hostName = q(p.mapping);
            if (hostName.empty())
                hostName = source;
            if (object->getAttribute(source))
            {
                if (output())
                    output()->mapAttribute(object->getGeometryType(), source, hostName);
            }
            else
                message(source + " is missing for mapping.");
        }
    }
    clear();
}
