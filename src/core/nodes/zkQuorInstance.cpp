/*
 * Places copies of the second input's objects on the elements or strand vertices of the first. pre
 * copies the sources; then, for each element object, preObject gathers its arrays and settings,
 * engine turns ranges of elements into small records, and postObject sorts the records, builds one
 * object for each in parallel and hands them to the output. Names, UUIDs and random draws follow
 * from the record and not from the thread, so the way ranges are split does not show. The sources
 * last from pre to post, the tables and records for one element object.
 */
#include "nodes/zkQuorInstance.h"
#include <boost/uuid/uuid.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <Imath/ImathMatrixAlgo.h>
#include <pugixml.hpp>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_sort.h>

#include "foundation/zkConvert.h"
#include "foundation/zkMurmurHash.h"
#include "foundation/zkString.h"
#include "framework/zkQuorParameter.h"
#include "framework/zkQuorParameterExpr.h"
#include "framework/zkQuorParameterQuery.h"
#include "framework/zkQuorTypeRegistry.h"
#include "nodes/zkQuorNodeSupport.h"
#include "strands/zkQuorStrandSystem.h"

std::shared_ptr<ZK::QuorTypeFactory> zkQuorInstance::factory = ZK::QuorTypeFactory::create<zkQuorInstance>();

// createSlotVariables makes its variables under these same names, so a name changed here must
// change there too.
char const* const zkQuorInstance::localVariableNames[] = {"instanceNum", "instanceCount", "vertexNum", "vertexCount",
                                                          nullptr};
// Position 0 gives a strand one slot per vertex, position 1 a single slot at a chosen vertex.
// Elements other than fibres have one slot either way.
char const* const zkQuorInstance::instanceToENUM[] = {"Points", "Elements", nullptr};
char const* const zkQuorInstance::axisOfAlignmentENUM[] = {"X", "Y", "Z", nullptr};
char const* const zkQuorInstance::sourceObjectsENUM[] = {"First", "All", "Expression", "Cycle", nullptr};
char const* const zkQuorInstance::generateAsENUM[] = {"As Input", "As Instances (if supported)", nullptr};

namespace
{

using V3f = Imath::V3f;
using M33f = Imath::M33f;
using M44f = Imath::M44f;
namespace AT = ZK::AttributeTypes;

// The values are positions in sourceObjectsENUM, so the two must keep the same order.
enum SourceMode
{
    kFirst = 0,
    kAll = 1,
    kExpression = 2,
    kCycle = 3
};

// The node type, declared once.
struct InstanceParameters : ZK::ParameterDeclarations
{
    ZK::DeclaredParameter<int> instanceTo =
        addInt("instanceTo", "Instance To", 1).options(zkQuorInstance::instanceToENUM);
    ZK::DeclaredParameter<V3f> alignment = addVector("alignment", "Alignment", "$N");
    ZK::DeclaredParameter<float> alignmentVariation =
        addFloat("alignmentVariation", "Alignment Variation", 0.0f).soft(0.0f, 1.0f);
    ZK::DeclaredParameter<V3f> offset = addVector("offset", "Offset", V3f(0.0f));
    ZK::DeclaredParameter<V3f> scale = addVector("scale", "Scale", V3f(1.0f));
    ZK::DeclaredParameter<float> scaleVariation = addFloat("scaleVariation", "Scale Variation", 0.0f).soft(0.0f, 1.0f);
    ZK::DeclaredParameter<float> twist = addFloat("twist", "Twist", 0.0f).soft(-1.0f, 1.0f);
    ZK::DeclaredParameter<float> twistVariation = addFloat("twistVariation", "Twist Variation", 0.0f).soft(0.0f, 1.0f);
    ZK::DeclaredParameter<V3f> upVector = addVector("upVector", "Up Vector", V3f(0.0f, 1.0f, 0.0f));
    ZK::DeclaredParameter<int> axisOfAlignment =
        addInt("axisOfAlignment", "Axis Of Alignment", 1).options(zkQuorInstance::axisOfAlignmentENUM);
    ZK::DeclaredParameter<int> sourceObjects =
        addInt("sourceObjects", "Source Objects", kFirst).options(zkQuorInstance::sourceObjectsENUM).tab("Objects");
    ZK::DeclaredParameter<float> object = addFloat("object", "Object Expression", 0.0f).expressionHint();
    ZK::DeclaredParameter<std::string> inherit = addString("inherit", "Inherit Attributes", "");
    ZK::DeclaredParameter<bool> deform = addBoolean("deform", "Deform", false);
    ZK::DeclaredParameter<int> generateAs =
        addInt("generateAs", "Generate As", 0).options(zkQuorInstance::generateAsENUM);
    ZK::DeclaredParameter<float> pointSelection =
        addFloat("pointSelection", "Point Selection", 1.0f).expressionHint().tab("Selection");
    ZK::DeclaredParameter<float> elementPointIndex =
        addFloat("elementPointIndex", "Element Point Index", 0.0f).expressionHint();
};

// A zero vector comes back unchanged rather than divided by its length.
V3f normalise(V3f const& v)
{
    float const length = v.length();
    return length > 0.0f ? v / length : v;
}

// Takes the matrix's translation into account, as a position needs; directionTimes leaves it out.
V3f pointTimes(V3f const& p, M44f const& m)
{
    V3f out;
    m.multVecMatrix(p, out);
    return out;
}

V3f directionTimes(V3f const& d, M44f const& m)
{
    V3f out;
    m.multDirMatrix(d, out);
    return out;
}

// Null stands for a missing or too short attribute, so callers can index up to count without a
// further check. The pointer leads into the attribute's own values and lasts no longer than they
// do.
template <typename T>
std::vector<T> const* valuesAtLeast(ZK::GeoObject const& object, char const* name, std::size_t count)
{
    auto const attribute = object.getAttributeAs<T>(name);
    if (!attribute)
        return nullptr;
    std::vector<T> const& values = attribute->readable(attribute->time());
    return values.size() >= count ? &values : nullptr;
}

// Moves the strands (or points) of a source copy into their pending
// placement and resets it to the identity.
void bakeMotion(ZK::GeoObject& copy)
{
    auto const P = copy.getAttributeAs<V3f>("P");
    auto const offsets = copy.getAttributeAs<V3f>("motion_offset");
    auto const rotations = copy.getAttributeAs<float>("motion_rotation");
    if (!P || !offsets || !rotations)
        return;
    std::vector<V3f>& positions = P->writable(P->time());
    // One count per strand. Particles are treated as strands of a single vertex, and any other
    // object without \"numVertices\" has no counts, so nothing moves.
    std::vector<int> counts;
    if (auto const numVertices = copy.getAttributeAs<int>("numVertices"))
        counts = numVertices->readable(numVertices->time());
    else if (copy.getGeometryType() == ZK::GeometryType::Particles)
        counts.assign(positions.size(), 1);
    std::vector<V3f>& o = offsets->writable(offsets->time());
    std::vector<float>& m = rotations->writable(rotations->time());
    std::size_t total = 0;
    for (int n : counts)
        total += n > 0 ? static_cast<std::size_t>(n) : 0u;
    // Checked before the first write, so that a copy with short arrays stays as it was instead of
    // being half moved. Three strands of 4 vertices need 12 positions, 3 offsets and 27 rotation
    // values.
    if (o.size() < counts.size() || m.size() < 9 * counts.size() || total > positions.size())
        return;
    // Normals are turned when there is one per strand; with any other count they are left alone.
    std::vector<V3f>* normals = nullptr;
    if (auto const N = copy.getAttributeAs<V3f>("N"))
        if (N->readable(N->time()).size() == counts.size())
            normals = &N->writable(N->time());
    std::size_t first = 0;
    for (std::size_t s = 0; s < counts.size(); ++s)
    {
        M33f const M(m[9 * s], m[9 * s + 1], m[9 * s + 2], m[9 * s + 3], m[9 * s + 4], m[9 * s + 5], m[9 * s + 6],
                     m[9 * s + 7], m[9 * s + 8]);
        std::size_t const n = counts[s] > 0 ? static_cast<std::size_t>(counts[s]) : 0u;
        if (n > 0)
        {
            // Each strand turns about its own root, which is read first and moved last because the
            // other vertices are measured from it. With root (1,0,0), a vertex at (1,2,0), a
            // quarter turn taking y to -x and offset (0,0,3), the vertex becomes (0,2,0), then
            // (-2,0,0), then (-1,0,3).
            V3f const root = positions[first];
            for (std::size_t k = first + 1; k < first + n; ++k)
                positions[k] = (positions[k] - root) * M + root + o[s];
            positions[first] = root + o[s];
        }
        if (normals)
            (*normals)[s] = (*normals)[s] * M;
        // The motion is now in the points; left in place, it would move them a second time for
        // whoever applies it later.
        o[s] = V3f(0.0f);
        float const identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        std::copy(identity, identity + 9, m.begin() + static_cast<std::ptrdiff_t>(9 * s));
        first += n;
    }
}

// The up vector of a strand carried along it by parallel transport, vertex by
// vertex, as the strand would set it; written to scratch, so that strands are
// only read while many records share them.
void transportedUpVectors(zkQuorStrand& strand, V3f const& up, std::vector<V3f>& out)
{
    // Fewer than two points give no tangent to follow, so a single up vector is made from the
    // surface normal, and upAt returns that one at any length.
    std::size_t const n = strand.positions.size();
    if (n < 2)
    {
        V3f const S = strand.surfaceNormal;
        // The double cross product keeps the part of up at right angles to S. For S (0,1,0) and up
        // (1,1,0) the inner product is (0,0,1) and the result (1,0,0).
        out.assign(1, S.cross(up.cross(S)).normalized());
        return;
    }
    V3f const ub = up.normalized();
    out.resize(n);
    V3f T = strand.vinterpolateAtParam(0.0f);
    // The first vector is made square to the root tangent; the loop then only turns it from vertex
    // to vertex.
    out[0] = T.cross(ub.cross(T)).normalized();
    for (std::size_t i = 1; i < n; ++i)
    {
        V3f const Ti = strand.vinterpolate(i < strand.arcLengths.size() ? strand.arcLengths[i] : 0.0f);
        Imath::Quatf q;
        // The shortest turn from the last tangent to this one carries the up vector along without
        // adding spin about the strand.
        q.setRotation(T, Ti);
        // Normalising at each vertex keeps rounding from building up along a long strand.
        out[i] = q.rotateVector(out[i - 1]).normalized();
        T = Ti;
    }
}

// The up vector at arc length d from per-vertex up vectors.
V3f upAt(zkQuorStrand const& strand, std::vector<V3f> const& ups, float d)
{
    if (ups.empty())
        return V3f(0.0f, 1.0f, 0.0f);
    // Points beyond the tip take the last vertex's up vector, and those at or before the root take
    // the first one.
    if (d > strand.length)
        return ups.back();
    if (d <= 0.0f || ups.size() == 1)
        return ups.front();
    // Walks the segments until their summed length reaches d, then blends the two ends. With
    // segments of 2 and 2 and d = 2.5, the sum reaches 4 at vertex 2, f is (4 - 2.5) / 2 = 0.75,
    // and the result is a quarter of ups[2] and three quarters of ups[1].
    float sum = 0.0f;
    for (std::size_t i = 1; i < ups.size() && i < strand.segmentLengths.size(); ++i)
    {
        float const segment = strand.segmentLengths[i];
        sum += segment;
        if (sum >= d)
        {
            float const f = segment > 0.0f ? (sum - d) / segment : 1.0f;
            return normalise(ups[i] * (1.0f - f) + ups[i - 1] * f);
        }
    }
    // Reached when the summed segments fall short of d, as rounding near the tip can make them.
    return ups.back();
}

// A version-4-shaped UUID from the digest of base and the record's hash.
boost::uuids::uuid instanceUuid(ZK::MurmurHash const& base, ZK::MurmurHash const& record)
{
    // Works on a copy of base, so that one base can serve many records and threads.
    ZK::MurmurHash hash = base;
    hash.appendDigest(record);
    boost::uuids::uuid uuid{};
    std::uint64_t const words[2] = {hash.word(0), hash.word(1)};
    std::memcpy(uuid.data, words, sizeof(words));
    // Sets the version and variant bits and leaves the other 122 to the hash: a byte 6 of 0xAB
    // becomes 0x4B, and a byte 8 of 0xFF becomes 0xBF.
    uuid.data[6] = static_cast<std::uint8_t>((uuid.data[6] & 0x0f) | 0x40);
    uuid.data[8] = static_cast<std::uint8_t>((uuid.data[8] & 0x3f) | 0x80);
    return uuid;
}

// A record's random stream, drawn from its sort key.
Imath::Rand48 recordRandom(std::int64_t seed, zkQuorInstance::GeneratedInstance const& record)
{
    // Uses the low 32 bits of the key. Records that one slot makes for several sources share the
    // key, so they start from the same stream and get the same variations.
    return ZK::elementRandom(seed, static_cast<std::int32_t>(static_cast<std::uint32_t>(record.sortKey)));
}

} // namespace

// The sort key alone can tie: id 1 with slot 100 and id 2 with slot 0 both give 200. Element, slot
// number and source slot together tell any two records of an element object apart, so the unstable
// parallel sort has a single possible result.
bool zkQuorInstance::GeneratedInstance::operator<(GeneratedInstance const& other) const
{
    if (sortKey != other.sortKey)
        return sortKey < other.sortKey;
    if (elementIndex != other.elementIndex)
        return elementIndex < other.elementIndex;
    if (instanceNumber != other.instanceNumber)
        return instanceNumber < other.instanceNumber;
    return sourceSlot < other.sourceSlot;
}

// Without a rotation attribute the element counts as unturned. Otherwise its matrix is nine floats
// in a row, starting at 9 * e.
Imath::M33f zkQuorInstance::ElementTable::motionRotation(std::size_t e) const
{
    if (fibres)
        return layout.rotation(e);
    if (!rotation)
        return M33f();
    float const* m = rotation->data() + 9 * e;
    return M33f(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]);
}

ZK::NodeDeclaration const& zkQuorInstance::declaration()
{
    static ZK::NodeDeclaration const declaration{"instance",
                                                "Instance",
                                                2,
                                                2,
                                                true,
                                                {"Input 0", "Input 1"},
                                                ZK::Accepts::MeshesParticlesAndFibres,
                                                ZK::declared<InstanceParameters>(),
                                                ZK::TypeInfo::kGeneratorNode};
    return declaration;
}

zkQuorInstance::zkQuorInstance() = default;
zkQuorInstance::~zkQuorInstance() = default;

bool zkQuorInstance::pre()
{
    m_sources.clear();
    // A name in conflict is reported once per run of the node, so the names reported last time are
    // forgotten here.
    m_reportedConflicts.clear();
    std::shared_ptr<zkQuorData> const sources = input(1u);
    if (!sources || sources->numObjects() == 0)
        return false;
    float const time = evaluationContext().sampleTimeOr(sources->getSampleTime());
    // A missing object keeps its place as a null, so that a record's source index, the object id
    // and the position in the input stay the same number.
    m_sources.resize(sources->numObjects());
    for (std::size_t i = 0; i < m_sources.size(); ++i)
    {
        std::shared_ptr<ZK::GeoObject> const object = sources->getObject(static_cast<int>(i));
        if (!object)
            continue;
        // The input is shared with other nodes; the time, motion and object id are changed on a
        // copy.
        std::shared_ptr<ZK::GeoObject> copy = object->deepCopy();
        copy->setSampleTime(time);
        ZK::GeometryType const type = copy->getGeometryType();
        // Pending motion has to go into the points now, because takeSharedReferences does not pass
        // the motion attributes on to the instances.
        if (type == ZK::GeometryType::Particles || type == ZK::GeometryType::Fibres)
            bakeMotion(*copy);
        copy->setObjectId(static_cast<int>(i));
        m_sources[i] = copy;
    }
    copyDataInfo(sources, output());
    return true;
}

void zkQuorInstance::post()
{
    // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
    std::vector<std::shared_ptr<ZK::GeoObject>>().swap(m_sources);
    RecordChunks().swap(m_chunks);
    std::vector<GeneratedInstance const*>().swap(m_records);
    std::vector<std::shared_ptr<ZK::GeoObject>>().swap(m_built);
    m_sourceXforms.clear();
    m_tables = Tables();
}

std::size_t zkQuorInstance::elementCount(std::shared_ptr<ZK::GeoObject> const& object) const
{
    return zkQuorNode::elementCount(object);
}

bool zkQuorInstance::preObject()
{
    m_chunks.clear();
    m_records.clear();
    m_tables = Tables();
    std::shared_ptr<ZK::GeoObject> const object = currentObject();
    auto const positions = object->getAttributeAs<V3f>("P");
    if (!positions)
        return false;
    // Filled locally and moved into the member at the end, so an early return leaves m_tables
    // empty instead of half set.
    Tables tables;
    ElementTable& table = tables.element;
    // This pointer and the ones below lead into the current object's attributes, so the table is
    // good while that object lives and its values are not rewritten.
    table.P = &positions->readable(positions->time());
    table.fibres = object->getGeometryType() == ZK::GeometryType::Fibres;
    if (table.fibres)
    {
        table.layout = ZK::StrandLayout(*object, ZK::StrandLayout::Access::Read);
        if (!table.layout.valid())
        {
            message("Fibres " + object->getName() + " lack \"numVertices\"; nothing is instanced on them.");
            return false;
        }
    }
    table.count = elementCount(object);
    // Without ids every element counts as id 1; the object itself is not
    // changed, since other nodes may read it too.
    table.ids = valuesAtLeast<float>(*object, "id", table.count);
    table.rest = valuesAtLeast<V3f>(*object, "Pundef", table.count);
    table.offset = valuesAtLeast<V3f>(*object, "motion_offset", table.count);
    table.rotation = valuesAtLeast<float>(*object, "motion_rotation", 9 * table.count);
    table.s = valuesAtLeast<float>(*object, "s", table.count);
    table.t = valuesAtLeast<float>(*object, "t", table.count);
    // Elements other than fibres use their own index as vertex index, so each needs a position.
    if (!table.fibres && table.P->size() < table.count)
        return false;
    table.xform = object->xform();

    std::string const inherit = parameter(ZK::declared<InstanceParameters>().inherit)->asString();
    std::vector<std::string> names;
    ZK::String::tokenize(inherit, " ", names);
    // Names that the object does not hold as float or vector values are dropped here without a
    // message.
    for (std::string const& name : names)
        if (object->getAttributeAs<float>(name) || object->getAttributeAs<V3f>(name))
            tables.inherit.insert(name);

    auto const& p = ZK::declared<InstanceParameters>();
    if (table.fibres && parameter(p.deform)->asBoolean())
    {
        // Deforming needs strands to bend along, so the switch has no effect on other elements.
        // The system is prepared before the parallel build, where many records use it.
        tables.system = std::make_shared<zkQuorStrandSystem>(object);
        tables.system->prepareForThreading();
    }
    Settings& settings = tables.settings;
    settings.mode = parameter(p.sourceObjects)->asInt();
    settings.target = parameter(p.instanceTo)->asInt();
    // The value indexes a vector's components in buildContext and bendPoint, so it must stay
    // within 0 to 2.
    settings.axis = std::clamp(parameter(p.axisOfAlignment)->asInt(), 0, 2);
    // Deformed instances each have points of their own and cannot refer to one common source, so
    // deforming turns instancing off.
    settings.instancing =
        !tables.system && parameter(p.generateAs)->asInt() == 1 && evaluationContext().supportsInstances;
    settings.seed = ZK::nodeSeedValue(*this);
    settings.time = evaluationContext().sampleTimeOr(output()->getSampleTime());
    m_tables = std::move(tables);
    return true;
}

void zkQuorInstance::engine(Range const& range)
{
    collectRecords(m_tables, m_sources, range, m_chunks);
}

// An element the engine takes: its index, its first vertex and vertex count,
// and how many slots it has.
struct zkQuorInstance::Element
{
    int element;
    int base;
    int count;
    int instances;
};

// The slots of a range's elements: the position of each one's element in the
// list of elements, its number on the element, and the element and vertex
// its parameters are read at.
struct zkQuorInstance::Slots
{
    // The four arrays run in parallel, entry n of each describing slot n, and must be reordered
    // and shortened together.
    std::vector<int> elements, numbers, uniforms, vertices;
};

// The local variables the parameters of a slot read.
struct zkQuorInstance::SlotVariables
{
    std::shared_ptr<zkQuorLocalVar> instanceNum, instanceCount, vertexNum, vertexCount;

    void set(Element const& element, float instance, float vertex) const
    {
        vertexCount->setFloat(static_cast<float>(element.count));
        instanceCount->setFloat(static_cast<float>(element.instances));
        instanceNum->setFloat(instance);
        vertexNum->setFloat(vertex);
    }
};

// A range goes through five steps: take its elements, find the chosen vertices, list the slots,
// drop those not selected, and make a record for each source of the rest. Nothing is built yet,
// because the final order is known only after all ranges are in.
void zkQuorInstance::collectRecords(Tables const& tables, std::vector<std::shared_ptr<ZK::GeoObject>> const& sources,
                                    Range const& range, RecordChunks& chunks)
{
    ZK::ParameterReader const q = readParameters();
    SlotVariables const variables = createSlotVariables();
    ElementTable const& table = tables.element;
    // One slot per strand, at a vertex picked by \"elementPointIndex\". The other target takes
    // each vertex in turn and needs no pick.
    bool const chosenVertex = table.fibres && tables.settings.target == 1;
    std::vector<Element> const elements = takeElements(table, tables.settings.target, range);
    ZK::ParameterValues<float> wanted;
    if (chosenVertex)
        evaluateChosenVertices(q, variables, elements, wanted);
    Slots slots = listSlots(elements, table.fibres && tables.settings.target == 0, chosenVertex, wanted);
    keepSelectedSlots(q, variables, elements, slots);
    ZK::ParameterValues<float> objects;
    // Evaluated after the selection, so that objects[slot] matches the shortened slot arrays that
    // makeRecords walks.
    if (tables.settings.mode == kExpression)
        evaluateAtSlots(q, ZK::declared<InstanceParameters>().object, variables, elements, slots, objects);
    // Gathered here and handed over in one step: a million appends one by
    // one would all meet on a shared vector's size.
    RecordChunk chunk;
    // Ranges finish in any order; orderRecords uses this index to line the chunks up again.
    chunk.firstElement = range.begin();
    chunk.records.reserve(range.size());
    makeRecords(table, tables.settings.mode, sources, slots, objects, chunk.records);
    if (!chunk.records.empty())
        chunks.push_back(std::move(chunk));
}

zkQuorInstance::SlotVariables zkQuorInstance::createSlotVariables()
{
    DataBlock* const block = getDataBlock();
    SlotVariables variables;
    variables.instanceNum = block->createLocalVariable("instanceNum");
    variables.instanceCount = block->createLocalVariable("instanceCount");
    variables.vertexNum = block->createLocalVariable("vertexNum");
    variables.vertexCount = block->createLocalVariable("vertexCount");
    return variables;
}

// Elements outside the node's group, and strands without vertices, are left out here. Later steps
// rely on a count of at least 1.
std::vector<zkQuorInstance::Element> zkQuorInstance::takeElements(ElementTable const& table, int target,
                                                                  Range const& range) const
{
    std::vector<Element> elements;
    for (std::size_t e = range.begin(); e != range.end(); ++e)
    {
        if (!inGroup(ZK::truncateToInt(table.id(e))))
            continue;
        // The start values fit a point or face: its vertex is its own index, with one vertex and
        // one slot. Strands replace them below.
        Element element{static_cast<int>(e), static_cast<int>(e), 1, 1};
        if (table.fibres)
        {
            ZK::StrandSlice slice;
            if (!table.layout.strand(e, slice) || slice.empty())
                continue;
            element.base = static_cast<int>(slice.root);
            element.count = static_cast<int>(slice.count);
            if (target == 0)
                element.instances = element.count;
        }
        elements.push_back(element);
    }
    return elements;
}

void zkQuorInstance::evaluateChosenVertices(ZK::ParameterReader const& q, SlotVariables const& variables,
                                            std::vector<Element> const& elements, ZK::ParameterValues<float>& wanted)
{
    // A strand's chosen vertex is read at its root.
    std::vector<int> uniforms, vertices;
    for (Element const& element : elements)
    {
        uniforms.push_back(element.element);
        vertices.push_back(element.base);
    }
    // No slot exists yet at this stage, so the instance and vertex numbers both read as 0.
    auto const bindElement = [&](int i) { variables.set(elements[static_cast<std::size_t>(i)], 0.0f, 0.0f); };
    q(ZK::declared<InstanceParameters>().elementPointIndex,
      ZK::ElementIndices::strands(uniforms.data(), vertices.data(), static_cast<int>(elements.size()))
          .bound(bindElement),
      wanted);
}

zkQuorInstance::Slots zkQuorInstance::listSlots(std::vector<Element> const& elements, bool perVertex,
                                                bool chosenVertex, ZK::ParameterValues<float> const& wanted)
{
    // One slot per element, or per vertex of a strand for instances at every
    // vertex.
    Slots slots;
    for (std::size_t k = 0; k != elements.size(); ++k)
    {
        Element const& element = elements[k];
        int single = element.base;
        // Values outside the strand go to its nearest end. For a strand of 5 vertices from vertex
        // 40, a wanted 7 becomes 4 and gives vertex 44, and -2 gives vertex 40.
        if (chosenVertex)
            single = element.base + std::clamp(ZK::truncateToInt(wanted[k]), 0, element.count - 1);
        // At each vertex of that same strand, the slots are numbered 0 to 4 and sit at vertices 40
        // to 44. With a single slot the number is 0.
        for (int j = 0; j < element.instances; ++j)
        {
            slots.elements.push_back(static_cast<int>(k));
            slots.numbers.push_back(j);
            slots.uniforms.push_back(element.element);
            slots.vertices.push_back(perVertex ? element.base + j : single);
        }
    }
    return slots;
}

void zkQuorInstance::evaluateAtSlots(ZK::ParameterReader const& q, ZK::DeclaredParameter<float> parameter,
                                     SlotVariables const& variables, std::vector<Element> const& elements,
                                     Slots const& slots, ZK::ParameterValues<float>& out)
{
    auto const bindSlot = [&](int i) {
        std::size_t const slot = static_cast<std::size_t>(i);
        Element const& element = elements[static_cast<std::size_t>(slots.elements[slot])];
        // The vertex number counts from the strand's root and not through the whole object: vertex
        // 44 of a strand from 40 reads as 4.
        variables.set(element, static_cast<float>(slots.numbers[slot]),
                      static_cast<float>(slots.vertices[slot] - element.base));
    };
    q(parameter,
      ZK::ElementIndices::strands(slots.uniforms.data(), slots.vertices.data(), static_cast<int>(slots.uniforms.size()))
          .bound(bindSlot),
      out);
}

void zkQuorInstance::keepSelectedSlots(ZK::ParameterReader const& q, SlotVariables const& variables,
                                       std::vector<Element> const& elements, Slots& slots)
{
    ZK::ParameterValues<float> selections;
    evaluateAtSlots(q, ZK::declared<InstanceParameters>().pointSelection, variables, elements, slots, selections);
    std::size_t selected = 0;
    for (std::size_t slot = 0; slot != slots.uniforms.size(); ++slot)
    {
        // The truncated value must be exactly 1, so 1.7 selects a slot while 0.9 and 2 do not.
        if (ZK::truncateToInt(selections[slot]) != 1)
            continue;
        // Slots are moved down in place. The write position never passes the read position, so no
        // unread slot is lost and the order stays.
        slots.elements[selected] = slots.elements[slot];
        slots.numbers[selected] = slots.numbers[slot];
        slots.uniforms[selected] = slots.uniforms[slot];
        slots.vertices[selected] = slots.vertices[slot];
        ++selected;
    }
    slots.elements.resize(selected);
    slots.numbers.resize(selected);
    slots.uniforms.resize(selected);
    slots.vertices.resize(selected);
}

namespace
{

// The sources a slot instances, by the source mode; object is the slot's
// "object" value in expression mode.
void chooseSources(int mode, std::size_t sourceCount, std::size_t e, float object, std::vector<std::size_t>& chosen)
{
    // The caller's vector is used again for each slot, so last time's choice has to go first.
    chosen.clear();
    switch (mode)
    {
    case kAll:
        for (std::size_t s = 0; s < sourceCount; ++s)
            chosen.push_back(s);
        break;
    case kExpression:
        // The value is cut to a whole number and held to the list: with 3 sources, 5.2 gives
        // source 2 and -1 gives source 0. pre ends with false when there are no sources, since
        // this needs at least one.
        chosen.push_back(
            static_cast<std::size_t>(std::clamp(ZK::truncateToInt(object), 0, static_cast<int>(sourceCount) - 1)));
        break;
    case kCycle:
        // Goes by element and not by slot, so the vertices of one strand share a source. With 3
        // sources, elements 0 to 4 take 0, 1, 2, 0 and 1.
        chosen.push_back(e % sourceCount);
        break;
    // Also catches values outside the enum, which act as the first source.
    default:
        chosen.push_back(0);
        break;
    }
}

// The key in whole numbers: 100 x id + slot, where negative ids sort after
// all others.
std::uint64_t sortKeyOf(float id, std::size_t j)
{
    // Id 3 with slot 2 gives 302. Id -1 with slot 0 gives -100, which read as unsigned is a huge
    // number and so sorts last. Doubles keep the slot digits of large ids that a float would round
    // away.
    double const key = std::trunc(100.0 * static_cast<double>(id) + static_cast<double>(j));
    // Just below 2 to the 63rd, about 9.22e18, so the cast to a signed 64-bit integer stays
    // defined for huge ids.
    double const bound = 9.2e18;
    std::int64_t const signedKey = static_cast<std::int64_t>(std::clamp(key, -bound, bound));
    return static_cast<std::uint64_t>(signedKey);
}

} // namespace

void zkQuorInstance::makeRecords(ElementTable const& table, int mode,
                                 std::vector<std::shared_ptr<ZK::GeoObject>> const& sources, Slots const& slots,
                                 ZK::ParameterValues<float> const& objects, std::vector<GeneratedInstance>& made)
{
    std::vector<std::size_t> chosen;
    chosen.reserve(sources.size());
    for (std::size_t slot = 0; slot != slots.uniforms.size(); ++slot)
    {
        std::size_t const e = static_cast<std::size_t>(slots.uniforms[slot]);
        std::size_t const v = static_cast<std::size_t>(slots.vertices[slot]);
        std::size_t const j = static_cast<std::size_t>(slots.numbers[slot]);
        float const id = table.id(e);
        std::int32_t const elementId = ZK::truncateToInt(id);
        // The objects values are filled in expression mode alone and must not be indexed in the
        // others.
        chooseSources(mode, sources.size(), e, mode == kExpression ? objects[slot] : 0.0f, chosen);
        std::uint64_t const sortKey = sortKeyOf(id, j);
        for (std::size_t k = 0; k < chosen.size(); ++k)
        {
            std::size_t const s = chosen[k];
            // A missing source makes no record but still uses up its k, so the names of the slot's
            // other instances do not shift.
            if (!sources[s])
                continue;
            GeneratedInstance record{static_cast<std::int64_t>(s), sortKey, e, v, j, static_cast<std::uint32_t>(k),
                                     ZK::MurmurHash()};
            // The name depends on the element id, vertex, slot number and source slot, none of
            // which changes with the splitting into ranges.
            std::int32_t const words[4] = {elementId, static_cast<std::int32_t>(v), static_cast<std::int32_t>(j),
                                           static_cast<std::int32_t>(k)};
            for (std::int32_t const word : words)
                record.nameHash.append(&word, sizeof(word), 4);
            made.push_back(std::move(record));
        }
    }
}

void zkQuorInstance::reportInheritConflict(std::string const& name)
{
    {
        // Many threads can meet the same conflict; the insertion succeeds for the first one alone.
        // The lock is released before error is called.
        std::lock_guard<std::mutex> lock(m_conflictLock);
        if (!m_reportedConflicts.insert(name).second)
            return;
    }
    error("Can't inherit " + name + " as it already exists on the instance.");
}

// What every instance of the current element object shares: its name prefix,
// the start of its UUID and the axis of alignment.
struct zkQuorInstance::BuildContext
{
    ZK::GeoObject const* element = nullptr;
    std::string prefix;
    ZK::MurmurHash uuidBase;
    V3f axisVector{0.0f};
};

// The parameter values of a range's records that make an instance, at the
// records kept.
struct zkQuorInstance::EvaluatedRecords
{
    // The range positions of the records kept, with their scales.
    std::vector<std::size_t> kept;
    std::vector<V3f> scales;
    // The element and vertex the parameters are read at, kept records first.
    std::vector<int> uniforms, vertices;
    // Indexed by the position among the kept records, not by the position in the range.
    ZK::ParameterValues<V3f> alignments, upVectors, offsets;
    ZK::ParameterValues<float> alignmentVariations, twists, twistVariations;
    // The first vertex along the strand of the records deformed along it,
    // and each kept record's position among them (-1: not deformed).
    ZK::ParameterValues<float> starts;
    std::vector<int> deformedSlot;
};

// One record's placement: scale S, twist Rt and translation T, the whole
// placement I of an instance not deformed, and the up vector and alignment
// variation a deformation reads again.
struct zkQuorInstance::Placement
{
    M44f S, Rt, T, I;
    V3f up{0.0f};
    V3f hemisphere{0.0f};
    float alignmentVariation = 0.0f;
};

// What a deformation rebuilt of an instance's own attributes.
struct zkQuorInstance::Rebuilt
{
    bool P = false;
    bool N = false;
};

// The strand a deformed instance is bent along, with the frame values each
// of its points reads.
struct zkQuorInstance::StrandFrame
{
    zkQuorStrand& strand;
    std::vector<V3f> const& ups;
    Placement const& placement;
    M44f const& xform;
    V3f axisVector;
    int axis;
    // The arc length of the first vertex and the strand's root.
    float L;
    V3f p0;
};

// Scales come first because they decide which records are kept, and the later evaluations run on
// the kept ones alone. Each kept record is then built into its own place in m_built, so threads
// need no lock there.
void zkQuorInstance::createInstances(Range const& range)
{
    ZK::ParameterReader const q = readParameters();
    BuildContext const context = buildContext();
    SharedReferences shared = takeSharedReferences(range);
    EvaluatedRecords values;
    evaluateScales(q, range, values);
    evaluatePlacements(q, values);
    evaluateDeformStarts(q, range, values);
    // Scratch for the up vectors along a strand, used again from record to record to save
    // allocations.
    std::vector<V3f> ups;
    for (std::size_t k = 0; k != values.kept.size(); ++k)
        buildInstance(context, values, k, range.begin() + values.kept[k], shared, ups);
}

zkQuorInstance::BuildContext zkQuorInstance::buildContext()
{
    std::shared_ptr<ZK::GeoObject> const element = currentObject();
    BuildContext context;
    context.element = element.get();
    // Gives the unit vector of the chosen axis, the direction in the source that is turned to the
    // alignment.
    context.axisVector[m_tables.settings.axis] = 1.0f;
    context.prefix = element->getName() + "_" + name() + "_";
    // Every instance's UUID follows from the node, the element object and the
    // record, so that it is the same at any thread count and costs no random draw.
    context.uuidBase.append(id().bytes().data(), id().bytes().size(), 1);
    context.uuidBase.append(element->getName().data(), element->getName().size(), 1);
    return context;
}

void zkQuorInstance::evaluateScales(ZK::ParameterReader const& q, Range const& range, EvaluatedRecords& values) const
{
    // The records' scales: one of scale zero makes no instance, and the
    // other values are evaluated at the records kept.
    auto const& p = ZK::declared<InstanceParameters>();
    for (std::size_t r = range.begin(); r != range.end(); ++r)
    {
        values.uniforms.push_back(static_cast<int>(m_records[r]->elementIndex));
        values.vertices.push_back(static_cast<int>(m_records[r]->vertexIndex));
    }
    ZK::ElementIndices const atRecords =
        ZK::ElementIndices::strands(values.uniforms.data(), values.vertices.data(), static_cast<int>(range.size()));
    ZK::ParameterValues<V3f> scales;
    ZK::ParameterValues<float> scaleVariations;
    q(p.scale, atRecords, scales);
    q(p.scaleVariation, atRecords, scaleVariations);
    for (std::size_t i = 0; i != range.size(); ++i)
    {
        GeneratedInstance const& record = *m_records[range.begin() + i];
        Imath::Rand48 G2 = recordRandom(m_tables.settings.seed, record);
        V3f scale = scales[i];
        float const scaleVariation = std::clamp(scaleVariations[i], 0.0f, 1.0f);
        if (scaleVariation > 0.0f)
        {
            // One draw for all three axes keeps the proportions. With a variation of 0.5 and a
            // draw of 0.75, f is 0.25 and a scale of 2 becomes 2.5.
            float const f = (2.0f * static_cast<float>(G2.nextf()) - 1.0f) * scaleVariation;
            scale = scale * f + scale;
        }
        // A single zero component would flatten the instance, so the record is dropped. Its place
        // in m_built stays null.
        if (scale.x == 0.0f || scale.y == 0.0f || scale.z == 0.0f)
            continue;
        // Moves the indices of kept records to the front. The number kept so far is the write
        // position, so these two lines must come before the push_back.
        values.uniforms[values.kept.size()] = values.uniforms[i];
        values.vertices[values.kept.size()] = values.vertices[i];
        values.kept.push_back(i);
        values.scales.push_back(scale);
    }
}

void zkQuorInstance::evaluatePlacements(ZK::ParameterReader const& q, EvaluatedRecords& values)
{
    auto const& p = ZK::declared<InstanceParameters>();
    int const kept = static_cast<int>(values.kept.size());
    // Covers the first entries alone; those after them are left over from the dropped records.
    ZK::ElementIndices const atKept = ZK::ElementIndices::strands(values.uniforms.data(), values.vertices.data(), kept);
    q(p.alignment, atKept, values.alignments);
    q(p.alignmentVariation, atKept, values.alignmentVariations);
    q(p.upVector, atKept, values.upVectors);
    q(p.twist, atKept, values.twists);
    q(p.twistVariation, atKept, values.twistVariations);
    q(p.offset, atKept, values.offsets);
}

void zkQuorInstance::evaluateDeformStarts(ZK::ParameterReader const& q, Range const& range,
                                          EvaluatedRecords& values) const
{
    std::vector<int> deformedUniforms, deformedVertices;
    // -1 marks records that are not bent. Without a strand system that is all of them, and the
    // evaluation below runs on an empty list.
    values.deformedSlot.assign(values.kept.size(), -1);
    if (m_tables.system)
        for (std::size_t k = 0; k != values.kept.size(); ++k)
        {
            GeneratedInstance const& record = *m_records[range.begin() + values.kept[k]];
            std::shared_ptr<ZK::GeoObject> const& source = m_sources[static_cast<std::size_t>(record.sourceIndex)];
            // These conditions match those under which deformAlongStrand reads a start, so it does
            // not meet a -1 there.
            if (!source || record.elementIndex >= m_tables.system->strands.size() || !source->getAttributeAs<V3f>("P"))
                continue;
            values.deformedSlot[k] = static_cast<int>(deformedUniforms.size());
            deformedUniforms.push_back(values.uniforms[k]);
            deformedVertices.push_back(values.vertices[k]);
        }
    q(ZK::declared<InstanceParameters>().elementPointIndex,
      ZK::ElementIndices::strands(deformedUniforms.data(), deformedVertices.data(),
                                  static_cast<int>(deformedUniforms.size())),
      values.starts);
}

namespace
{

// A direction drawn uniformly in the upper half of the unit ball's surface.
V3f randomHemisphere(Imath::Rand48& G)
{
    // Draws points in a cube and rejects those outside the unit ball, since keeping the corners
    // would favour the diagonals. A zero length is rejected too, as it cannot be divided by. The
    // number of draws varies, which does not disturb the other values because they have streams of
    // their own.
    V3f c;
    float length = 0.0f;
    do
    {
        c = V3f(static_cast<float>(2.0 * G.nextf() - 1.0), static_cast<float>(2.0 * G.nextf() - 1.0),
                static_cast<float>(2.0 * G.nextf() - 1.0));
        length = c.length();
    } while (!(length > 0.0f && length <= 1.0f));
    V3f hemisphere = c / length;
    // Folds the lower half up, so the direction lies on the side of the y axis.
    hemisphere.y = std::abs(hemisphere.y);
    return hemisphere;
}

// The direction d turned towards the hemisphere direction h by variation.
V3f variedDirection(V3f const& d, V3f const& h, float variation)
{
    // The hemisphere is turned so that its pole lies along d, and its direction is added in
    // proportion. With d (0,1,0), h (1,0,0) and variation 1 the sum is (1,1,0), a lean of 45
    // degrees. A longer d leans less, so its length matters.
    return normalise(d + pointTimes(h, Imath::rotationMatrix(V3f(0.0f, 1.0f, 0.0f), d)) * variation);
}

} // namespace

zkQuorInstance::Placement zkQuorInstance::placeRecord(BuildContext const& context, EvaluatedRecords const& values,
                                                      std::size_t k, GeneratedInstance const& record) const
{
    ElementTable const& table = m_tables.element;
    std::size_t const e = record.elementIndex;
    std::size_t const v = record.vertexIndex;
    Imath::Rand48 const stream = recordRandom(m_tables.settings.seed, record);
    // Both start where G2 starts in evaluateScales. Separate copies mean that switching one
    // variation on does not change the numbers another one draws.
    Imath::Rand48 G1 = stream, G3 = stream;
    Placement placement;
    placement.S.setScale(values.scales[k]);

    M33f const M = table.motionRotation(e);
    V3f a = directionTimes(values.alignments[k], table.xform);
    placement.alignmentVariation = values.alignmentVariations[k];
    if (placement.alignmentVariation != 0.0f)
    {
        // Kept in the placement, because bendPoint leans the tangent at each point by this same
        // direction; a new draw there would scatter the points.
        placement.hemisphere = randomHemisphere(G1);
        a = variedDirection(a, placement.hemisphere, placement.alignmentVariation);
    }
    a = normalise(a * M);
    placement.up = normalise(values.upVectors[k] * M);

    double twist = values.twists[k];
    float const twistVariation = values.twistVariations[k];
    // The draw adds between minus and plus the variation: a twist of 0.5 with variation 0.2 and a
    // draw of 0.75 becomes 0.6.
    if (twistVariation != 0.0f)
        twist += (2.0 * G3.nextf() - 1.0) * static_cast<double>(twistVariation);
    // Imath takes Euler angles in radians here. One component alone is set, so this is a plain
    // turn about the axis of alignment.
    placement.Rt.rotate(context.axisVector * static_cast<float>(twist));
    M44f const A = Imath::rotationMatrixWithUpDir(context.axisVector, a, placement.up);
    // Imath multiplies row vectors from the left, so the left factor acts first: the twist happens
    // about the source's own axis, before that axis is turned to the alignment.
    M44f const Ro = placement.Rt * A;

    V3f const R = table.restPosition(e, v);
    // The point turns about R before the offsets are added, and the object's transform comes last.
    // With P (2,0,0), R (1,0,0) and a quarter turn taking x to y, the result before offsets is
    // (1,1,0). The \"offset\" parameter is thus in the object's space and is not turned by M.
    V3f const W = pointTimes(((*table.P)[v] - R) * M + R + table.motionOffset(e) + values.offsets[k], table.xform);
    placement.T.setTranslation(W);
    if (!m_tables.system)
        placement.I = placement.S * Ro * placement.T;
    return placement;
}

void zkQuorInstance::buildInstance(BuildContext const& context, EvaluatedRecords const& values, std::size_t k,
                                   std::size_t r, SharedReferences& shared, std::vector<V3f>& ups)
{
    GeneratedInstance const& record = *m_records[r];
    Placement const placement = placeRecord(context, values, k, record);
    std::size_t const s = static_cast<std::size_t>(record.sourceIndex);
    std::shared_ptr<ZK::GeoObject> const& source = m_sources[s];
    if (!source)
        return;
    std::shared_ptr<ZK::GeoObject> const instance = makeInstance(context, record, *source);
    m_built[r] = instance;
    M44f Xs = m_sourceXforms[s];
    Rebuilt rebuilt;
    if (m_tables.system && record.elementIndex < m_tables.system->strands.size())
    {
        rebuilt = deformAlongStrand(context, values, k, record, *source, placement, Xs, *instance, ups);
        // The source's transform has gone into the bent points, so applying it to the object as
        // well would count it twice.
        Xs = M44f();
    }
    // The order decides who wins a name: the source's attributes and the parent values go in
    // first, and inheritAttributes then refuses names already taken.
    addSharedAttributes(shared, s, rebuilt, *instance);
    addParentValues(record.elementIndex, *instance);
    inheritAttributes(context, record.elementIndex, record.vertexIndex, *instance);
    instance->setXform(Xs * placement.I);
}

std::shared_ptr<ZK::GeoObject> zkQuorInstance::makeInstance(BuildContext const& context,
                                                            GeneratedInstance const& record,
                                                            ZK::GeoObject const& source) const
{
    // Feathers get a full object even when instancing is on.
    bool const asInstance = m_tables.settings.instancing && source.getGeometryType() != ZK::GeometryType::Feather;
    std::string instanceName;
    instanceName.reserve(context.prefix.size() + 32);
    instanceName += context.prefix;
    record.nameHash.appendText(instanceName);
    // From the object pool, as the instance's attributes are: every core
    // makes objects at once.
    auto instance = std::allocate_shared<ZK::GeoObject>(
        ZK::ObjectAllocator<ZK::GeoObject>(), std::move(instanceName),
        asInstance ? ZK::GeometryType::Instance : source.getGeometryType(),
        instanceUuid(context.uuidBase, record.nameHash));
    // Its own attributes: the source's shared ones, the three parent
    // values, the inherited ones and its transform.
    instance->reserveAttributes(source.numAttributes() + 4 + m_tables.inherit.size());
    instance->getMetaData().reset(source.getMetaData());
    // postObject collects these names to find which sources must go along to the output.
    if (asInstance)
        instance->setMetaDataString("instanceObject", source.getName());
    // Set while the object is still empty: the shared attributes keep
    // their own time.
    instance->setSampleTime(m_tables.settings.time);
    return instance;
}

zkQuorInstance::Rebuilt zkQuorInstance::deformAlongStrand(BuildContext const& context, EvaluatedRecords const& values,
                                                          std::size_t k, GeneratedInstance const& record,
                                                          ZK::GeoObject const& source, Placement const& placement,
                                                          M44f const& sourceXform, ZK::GeoObject& instance,
                                                          std::vector<V3f>& ups) const
{
    Rebuilt rebuilt;
    auto const sP = source.getAttributeAs<V3f>("P");
    if (!sP)
        return rebuilt;
    zkQuorStrand& strand = m_tables.system->strands[record.elementIndex];
    transportedUpVectors(strand, placement.up, ups);
    // The source is brought to its own placement and size first, since the strand's arc length is
    // measured against the scaled points.
    M44f const Md = sourceXform * placement.S;
    std::vector<V3f> const& from = sP->readable(sP->time());
    auto const sN = source.getAttributeAs<V3f>("N");
    ZK::GeometryType const sourceType = source.getGeometryType();
    std::vector<V3f> const* normals = nullptr;
    std::vector<V3f>* newNormals = nullptr;
    // Other kinds of source keep their shared normals, as rebuilt.N then stays false.
    if (sN && (sourceType == ZK::GeometryType::Mesh || sourceType == ZK::GeometryType::Feather))
    {
        normals = &sN->readable(sN->time());
        auto const N = instance.addAttribute<V3f>("N", sN->detailType(), normals->size(), AT::Dynamic);
        newNormals = &N->writable(N->time());
        rebuilt.N = true;
    }
    auto const newP = instance.addAttribute<V3f>("P", AT::Vertex, from.size(), AT::Dynamic);
    std::vector<V3f>& to = newP->writable(newP->time());
    rebuilt.P = true;
    std::size_t const vertices = strand.positions.size();
    int const start = ZK::truncateToInt(values.starts[static_cast<std::size_t>(values.deformedSlot[k])]);
    // The slot number moves the start along the strand: start 1 and slot 2 begin at vertex 3. On a
    // strand of 5 vertices, start 1 and slot 4 give 5, which is held to 4. The sum is made in 64
    // bits so that it cannot overflow.
    std::size_t const firstVertex = static_cast<std::size_t>(std::clamp<std::int64_t>(
        static_cast<std::int64_t>(record.instanceNumber) + start, 0, static_cast<std::int64_t>(vertices) - 1));
    float const L = vertices == 0 || firstVertex >= strand.arcLengths.size() ? 0.0f : strand.arcLengths[firstVertex];
    V3f const p0 = vertices == 0 ? V3f(0.0f) : strand.positions[0];
    StrandFrame const frame{strand, ups, placement, m_tables.element.xform, context.axisVector,
                            m_tables.settings.axis, L, p0};
    for (std::size_t i = 0; i < from.size(); ++i)
    {
        M44f const F = bendPoint(frame, pointTimes(from[i], Md), to[i]);
        // F holds rotations alone, so the normal is turned and not moved.
        if (newNormals && i < normals->size() && i < newNormals->size())
            (*newNormals)[i] = pointTimes((*normals)[i], F);
    }
    return rebuilt;
}

// Reads the point's coordinate on the axis as a distance along the strand and its other two as an
// offset across it. With the Y axis, L = 3 and y = 2, the strand is read at length 5.
Imath::M44f zkQuorInstance::bendPoint(StrandFrame const& frame, V3f point, V3f& out)
{
    Placement const& placement = frame.placement;
    zkQuorStrand& strand = frame.strand;
    float const arc = frame.L + point[frame.axis];
    float const dc = std::max(0.0f, arc);
    V3f const position = strand.interpolate(dc);
    V3f tangent = normalise(directionTimes(strand.vinterpolate(dc) * strand.placementRotation, frame.xform));
    // The same lean as in placeRecord, now applied to the tangent at this point.
    if (placement.alignmentVariation != 0.0f)
        tangent = variedDirection(tangent, placement.hemisphere, placement.alignmentVariation);
    M44f const F =
        placement.Rt * Imath::rotationMatrixWithUpDir(frame.axisVector, tangent, upAt(strand, frame.ups, dc));
    // Points behind the root have no strand to follow. They keep their axis coordinate and are
    // placed rigidly in the root's frame, so that part of the source runs straight on.
    if (arc < 0.0f)
        out = pointTimes(point, F * placement.T);
    else
    {
        // This coordinate has been spent as arc length; kept, it would push the point along the
        // tangent a second time.
        point[frame.axis] = 0.0f;
        // The strand's pending placement turns its points about the root p0 and then moves them,
        // and the turned cross offset is added to that.
        out = pointTimes(point, F) + frame.p0 + (position - frame.p0) * strand.placementRotation +
              strand.placementTranslation;
    }
    return F;
}

void zkQuorInstance::addSharedAttributes(SharedReferences& shared, std::size_t s, Rebuilt const& rebuilt,
                                         ZK::GeoObject& instance)
{
    // The next unused reference of each attribute. takeSharedReferences made one for each record
    // of the range, so there are enough even when some records were dropped for their scale.
    std::size_t const taken = shared.taken[s]++;
    for (SharedAttribute& attribute : shared.attributes[s])
    {
        std::string const& attributeName = *attribute.name;
        if ((rebuilt.P && attributeName == "P") || (rebuilt.N && attributeName == "N"))
            continue;
        // Moving the pointer avoids a change to the reference count, which threads building from
        // the same source would otherwise contend for.
        instance.addAttribute(attributeName, std::move(attribute.references[taken]));
    }
}

void zkQuorInstance::addParentValues(std::size_t e, ZK::GeoObject& instance) const
{
    ElementTable const& table = m_tables.element;
    // Written as single constant values. The source's own attributes of these names were held back
    // in takeSharedReferences, so they do not clash.
    auto addValue = [&](char const* attributeName, float value) {
        auto const attribute = instance.addAttribute<float>(attributeName, AT::Constant, 1, AT::Static);
        attribute->writable(attribute->time())[0] = value;
    };
    addValue("parent_s", table.s ? (*table.s)[e] : 0.0f);
    addValue("parent_t", table.t ? (*table.t)[e] : 0.0f);
    addValue("parent_id", table.id(e));
}

void zkQuorInstance::inheritAttributes(BuildContext const& context, std::size_t e, std::size_t v,
                                       ZK::GeoObject& instance)
{
    ZK::GeoObject const& element = *context.element;
    ElementTable const& table = m_tables.element;
    for (std::string const& inherited : m_tables.inherit)
    {
        // The instance keeps the value it has from the source, and the conflict is reported.
        if (instance.hasAttribute(inherited))
        {
            reportInheritConflict(inherited);
            continue;
        }
        auto copyValue = [&](auto const& attribute) {
            using T = typename std::decay_t<decltype(*attribute)>::ValueType;
            std::vector<T> const& values = attribute->readable(attribute->time());
            // The number of values tells how to index them. For 10 strands of 5 vertices, 10
            // values are read by strand and 50 by vertex; any other number, such as a single
            // constant, is not inherited.
            std::size_t index = 0;
            if (values.size() == table.count)
                index = e;
            else if (values.size() == table.P->size())
                index = v;
            else
                return;
            if (index >= values.size())
                return;
            auto const target = instance.addAttribute<T>(inherited, AT::Constant, 1, AT::Static);
            target->writable(target->time())[0] = values[index];
        };
        if (auto const floats = element.getAttributeAs<float>(inherited))
            copyValue(floats);
        else if (auto const vectors = element.getAttributeAs<V3f>(inherited))
            copyValue(vectors);
    }
}

zkQuorInstance::SharedReferences zkQuorInstance::takeSharedReferences(Range const& range) const
{
    SharedReferences shared;
    shared.taken.assign(m_sources.size(), 0);
    shared.attributes.resize(m_sources.size());
    // Counts each source's records in the range, so that the references can be made in one go and
    // handed out without further counting.
    std::vector<std::size_t> uses(m_sources.size(), 0);
    for (std::size_t r = range.begin(); r != range.end(); ++r)
        ++uses[static_cast<std::size_t>(m_records[r]->sourceIndex)];
    for (std::size_t s = 0; s < m_sources.size(); ++s)
    {
        if (uses[s] == 0 || !m_sources[s])
            continue;
        for (auto const& entry : m_sources[s]->attributes())
        {
            std::string const& name = entry.first;
            // Motion is already in the points or the placement, and the parent values are written
            // fresh for each instance.
            if (name == "ws" || name == "motion_offset" || name == "motion_rotation" || name == "parent_s" ||
                name == "parent_t" || name == "parent_id")
                continue;
            // One run of reference counts per attribute.
            shared.attributes[s].push_back(
                SharedAttribute{&name, std::vector<std::shared_ptr<ZK::AttributeBase>>(uses[s], entry.second)});
        }
    }
    return shared;
}

void zkQuorInstance::postObject()
{
    m_sourceXforms.clear();
    // A missing source gets an identity, to keep the list in step with the source indices.
    for (std::shared_ptr<ZK::GeoObject> const& source : m_sources)
        m_sourceXforms.push_back(source ? source->xform() : M44f());
    // Must come before the build: a record's position after sorting is the position of its object
    // in m_built, and so its place in the output.
    traceCall("sortRecords", [&] { orderRecords(); });
    traceCall("buildInstances", [&] {
        // All places exist before the threads start, so each can fill its own without the vector
        // growing.
        m_built.assign(m_records.size(), nullptr);
        tbb::parallel_for(Range(0, m_records.size(), 1), [this](Range const& range) { createInstances(range); });
    });

    std::shared_ptr<zkQuorData> const out = output();
    std::shared_ptr<zkQuorData> const sources = input(1u);
    std::shared_ptr<zkQuorData> const elements = input(0u);
    ZK::GeometryType const elementType = currentObject()->getGeometryType();
    // The geometry types among the built objects and the sources their
    // instance objects refer to, gathered on several threads.
    struct Kinds
    {
        std::set<ZK::GeometryType> types;
        std::set<std::string> referenced;
    };
    tbb::enumerable_thread_specific<Kinds> kinds;
    traceCall("gatherKinds", [&] {
        tbb::parallel_for(Range(0, m_built.size(), 4096), [&](Range const& range) {
            Kinds& mine = kinds.local();
            bool seen = false;
            ZK::GeometryType last = ZK::GeometryType::None;
            for (std::size_t i = range.begin(); i != range.end(); ++i)
            {
                ZK::GeoObject const* const object = m_built[i].get();
                if (!object)
                    continue;
                ZK::GeometryType const type = object->getGeometryType();
                // Neighbours mostly share a type, so the set is searched only when the type
                // changes.
                if (!seen || type != last)
                    mine.types.insert(type);
                seen = true;
                last = type;
                if (type == ZK::GeometryType::Instance)
                    mine.referenced.insert(object->getMetaDataString("instanceObject", "null"));
            }
        });
    });
    std::set<ZK::GeometryType> types;
    std::set<std::string> referenced;
    // Merged into ordered sets, so the result does not depend on which thread saw what.
    for (Kinds const& mine : kinds)
    {
        types.insert(mine.types.begin(), mine.types.end());
        referenced.insert(mine.referenced.begin(), mine.referenced.end());
    }
    // Added in one step, in sorted order; the list is handed over.
    traceCall("addObjects", [&] { out->addObjects(std::move(m_built)); });
    // With inheritedOnly, the element's renames are copied just for the attributes the instances
    // can inherit.
    auto copyRenames = [&](zkQuorData const& from, ZK::GeometryType fromType, ZK::GeometryType toType,
                           bool inheritedOnly) {
        std::vector<std::string> names;
        from.getMappedAttributes(fromType, names);
        for (std::string const& attribute : names)
            if (!inheritedOnly || m_tables.inherit.count(attribute))
                out->mapAttribute(toType, attribute, from.getAttributeMapping(fromType, attribute));
    };
    // The renames of every built object, recorded once per geometry type.
    for (ZK::GeometryType const type : types)
    {
        for (char const* attribute : {"parent_s", "parent_t", "parent_id"})
            out->mapAttribute(type, attribute, attribute);
        // Instance objects stand for a source, which gets its renames in the loop below.
        if (type == ZK::GeometryType::Instance)
            continue;
        if (sources)
            copyRenames(*sources, type, type, false);
        if (elements)
            copyRenames(*elements, elementType, type, true);
    }
    for (std::shared_ptr<ZK::GeoObject> const& source : m_sources)
    {
        if (!source || !referenced.count(source->getName()))
            continue;
        // This runs for each element object, while a source used by several must go to the output
        // once; the names on the output remember it.
        if (!out->instanceReferences.count(source->getName()))
        {
            zkQuorData::markInstanceObjectReference(*source);
            out->addObject(source);
            out->instanceReferences.insert(source->getName());
        }
        if (sources)
            copyRenames(*sources, source->getGeometryType(), source->getGeometryType(), false);
    }
    m_tables.system.reset();
    // The list was moved from, which leaves its contents unspecified until it is cleared.
    m_built.clear();
    // The records are pointers into the chunks, so they go first.
    m_records.clear();
    m_chunks.clear();
}

void zkQuorInstance::orderRecords()
{
    // The chunks are listed in element order: a range's records mostly come
    // in key order already, and then the list is sorted once checked.
    std::vector<RecordChunk const*> chunks;
    chunks.reserve(m_chunks.size());
    for (RecordChunk const& chunk : m_chunks)
        chunks.push_back(&chunk);
    std::sort(chunks.begin(), chunks.end(),
              [](RecordChunk const* a, RecordChunk const* b) { return a->firstElement < b->firstElement; });
    // Running totals give each chunk its own span of the list: sizes 3, 1 and 2 give 0, 3, 4 and
    // 6. The threads below fill these spans without a lock, and the last total is the list's
    // length.
    std::vector<std::size_t> starts(chunks.size() + 1, 0);
    for (std::size_t c = 0; c < chunks.size(); ++c)
        starts[c + 1] = starts[c] + chunks[c]->records.size();
    m_records.resize(starts.back());
    tbb::parallel_for(Range(0, chunks.size(), 1), [&](Range const& range) {
        for (std::size_t c = range.begin(); c != range.end(); ++c)
        {
            // Points at the records where they lie, so the chunks must not change until the
            // instances are built.
            GeneratedInstance const* const first = chunks[c]->records.data();
            for (std::size_t k = 0; k < chunks[c]->records.size(); ++k)
                m_records[starts[c] + k] = first + k;
        }
    });
    // Sorts pointers by the records they lead to, which spares moving the records with their
    // hashes.
    tbb::parallel_sort(m_records.begin(), m_records.end(),
                       [](GeneratedInstance const* a, GeneratedInstance const* b) { return *a < *b; });
}
