#include "nodes/zkQuorInstance.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <Imath/ImathMatrixAlgo.h>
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
#include "graph/zkQuorGraph.h"
#include "nodes/zkQuorNodeSupport.h"
#include "strands/zkQuorStrandSystem.h"

std::shared_ptr<ZK::QuorTypeFactory> zkQuorInstance::factory = ZK::QuorTypeFactory::create<zkQuorInstance>();

char const* const zkQuorInstance::localVariableNames[] = {"instanceNum", "instanceCount", "vertexNum", "vertexCount",
                                                          nullptr};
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

V3f normalise(V3f const& v)
{
    float const length = v.length();
    return length > 0.0f ? v / length : v;
}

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
    if (o.size() < counts.size() || m.size() < 9 * counts.size() || total > positions.size())
        return;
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
            V3f const root = positions[first];
            for (std::size_t k = first + 1; k < first + n; ++k)
                positions[k] = (positions[k] - root) * M + root + o[s];
            positions[first] = root + o[s];
        }
        if (normals)
            (*normals)[s] = (*normals)[s] * M;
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
    std::size_t const n = strand.positions.size();
    if (n < 2)
    {
        V3f const S = strand.surfaceNormal;
        out.assign(1, S.cross(up.cross(S)).normalized());
        return;
    }
    V3f const ub = up.normalized();
    out.resize(n);
    V3f T = strand.vinterpolateAtParam(0.0f);
    out[0] = T.cross(ub.cross(T)).normalized();
    for (std::size_t i = 1; i < n; ++i)
    {
        V3f const Ti = strand.vinterpolate(i < strand.arcLengths.size() ? strand.arcLengths[i] : 0.0f);
        Imath::Quatf q;
        q.setRotation(T, Ti);
        out[i] = q.rotateVector(out[i - 1]).normalized();
        T = Ti;
    }
}

// The up vector at arc length d from per-vertex up vectors.
V3f upAt(zkQuorStrand const& strand, std::vector<V3f> const& ups, float d)
{
    if (ups.empty())
        return V3f(0.0f, 1.0f, 0.0f);
    if (d > strand.length)
        return ups.back();
    if (d <= 0.0f || ups.size() == 1)
        return ups.front();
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
    return ups.back();
}

// A version-4-shaped UUID from the digest of base and the record's hash.
boost::uuids::uuid instanceUuid(ZK::MurmurHash const& base, ZK::MurmurHash const& record)
{
    ZK::MurmurHash hash = base;
    hash.appendDigest(record);
    boost::uuids::uuid uuid{};
    std::uint64_t const words[2] = {hash.word(0), hash.word(1)};
    std::memcpy(uuid.data, words, sizeof(words));
    uuid.data[6] = static_cast<std::uint8_t>((uuid.data[6] & 0x0f) | 0x40);
    uuid.data[8] = static_cast<std::uint8_t>((uuid.data[8] & 0x3f) | 0x80);
    return uuid;
}

} // namespace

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
    m_reportedConflicts.clear();
    std::shared_ptr<zkQuorData> const sources = input(1u);
    if (!sources || sources->numObjects() == 0)
        return false;
    auto const owner = graph();
    float const time = owner ? owner->getSampleTime() : sources->getSampleTime();
    m_sources.resize(sources->numObjects());
    for (std::size_t i = 0; i < m_sources.size(); ++i)
    {
        std::shared_ptr<ZK::GeoObject> const object = sources->getObject(static_cast<int>(i));
        if (!object)
            continue;
        std::shared_ptr<ZK::GeoObject> copy = object->deepCopy();
        copy->setSampleTime(time);
        ZK::GeometryType const type = copy->getGeometryType();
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
    Tables tables;
    ElementTable& table = tables.element;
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
    if (!table.fibres && table.P->size() < table.count)
        return false;
    table.xform = object->xform();

    std::string const inherit = parameter(ZK::declared<InstanceParameters>().inherit)->asString();
    std::vector<std::string> names;
    ZK::String::tokenize(inherit, " ", names);
    for (std::string const& name : names)
        if (object->getAttributeAs<float>(name) || object->getAttributeAs<V3f>(name))
            tables.inherit.insert(name);

    auto const& p = ZK::declared<InstanceParameters>();
    if (table.fibres && parameter(p.deform)->asBoolean())
    {
        tables.system = std::make_shared<zkQuorStrandSystem>(object);
        tables.system->prepareForThreading();
    }
    auto const owner = graph();
    Settings& settings = tables.settings;
    settings.mode = parameter(p.sourceObjects)->asInt();
    settings.target = parameter(p.instanceTo)->asInt();
    settings.axis = std::clamp(parameter(p.axisOfAlignment)->asInt(), 0, 2);
    settings.instancing =
        !tables.system && parameter(p.generateAs)->asInt() == 1 && evaluationContext().supportsInstances;
    settings.seed = ZK::nodeSeedValue(*this);
    settings.time = owner ? owner->getSampleTime() : output()->getSampleTime();
    m_tables = std::move(tables);
    return true;
}

void zkQuorInstance::engine(Range const& range)
{
    m_collectRecords(m_tables, m_sources, range, m_chunks);
}

void zkQuorInstance::m_collectRecords(Tables const& tables, std::vector<std::shared_ptr<ZK::GeoObject>> const& sources,
                                      Range const& range, RecordChunks& chunks)
{
    DataBlock* const block = getDataBlock();
    auto const& p = ZK::declared<InstanceParameters>();
    ZK::ParameterReader const q = readParameters();
    auto const instanceNum = block->createLocalVariable("instanceNum");
    auto const instanceCount = block->createLocalVariable("instanceCount");
    auto const vertexNum = block->createLocalVariable("vertexNum");
    auto const vertexCount = block->createLocalVariable("vertexCount");
    int const mode = tables.settings.mode;
    int const target = tables.settings.target;
    ElementTable const& table = tables.element;
    std::size_t const n = sources.size();
    std::vector<std::size_t> chosen;
    chosen.reserve(n);
    // Gathered here and handed over in one step: a million appends one by
    // one would all meet on a shared vector's size.
    RecordChunk chunk;
    chunk.firstElement = range.begin();
    auto& made = chunk.records;
    made.reserve(range.size());

    // The elements taken and their vertices, as the local variables read them.
    struct Element
    {
        int element;
        int base;
        int count;
        int instances;
    };
    std::vector<Element> elements;
    std::vector<int> uniforms, vertices;
    for (std::size_t e = range.begin(); e != range.end(); ++e)
    {
        if (!inGroup(ZK::truncateToInt(table.id(e))))
            continue;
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
        uniforms.push_back(element.element);
        vertices.push_back(element.base);
    }
    auto const setCounts = [&](Element const& element) {
        vertexCount->setFloat(static_cast<float>(element.count));
        instanceCount->setFloat(static_cast<float>(element.instances));
    };

    // One slot per element, or per vertex of a strand for instances at every
    // vertex; a strand's chosen vertex is read at its root.
    ZK::ParameterValues<float> wanted;
    if (table.fibres && target == 1)
    {
        auto const bindElement = [&](int i) {
            setCounts(elements[static_cast<std::size_t>(i)]);
            instanceNum->setFloat(0.0f);
            vertexNum->setFloat(0.0f);
        };
        q(p.elementPointIndex,
          ZK::ElementIndices::strands(uniforms.data(), vertices.data(), static_cast<int>(elements.size()))
              .bound(bindElement),
          wanted);
    }
    std::vector<int> slotElements, slotNumbers;
    uniforms.clear();
    vertices.clear();
    for (std::size_t k = 0; k != elements.size(); ++k)
    {
        Element const& element = elements[k];
        bool const perVertex = table.fibres && target == 0;
        int single = element.base;
        if (table.fibres && target == 1)
            single = element.base + std::clamp(ZK::truncateToInt(wanted[k]), 0, element.count - 1);
        for (int j = 0; j < element.instances; ++j)
        {
            slotElements.push_back(static_cast<int>(k));
            slotNumbers.push_back(j);
            uniforms.push_back(element.element);
            vertices.push_back(perVertex ? element.base + j : single);
        }
    }
    auto const bindSlot = [&](int i) {
        std::size_t const slot = static_cast<std::size_t>(i);
        Element const& element = elements[static_cast<std::size_t>(slotElements[slot])];
        setCounts(element);
        instanceNum->setFloat(static_cast<float>(slotNumbers[slot]));
        vertexNum->setFloat(static_cast<float>(vertices[slot] - element.base));
    };
    ZK::ParameterValues<float> selections;
    q(p.pointSelection,
      ZK::ElementIndices::strands(uniforms.data(), vertices.data(), static_cast<int>(uniforms.size())).bound(bindSlot),
      selections);
    // The slots selected, and in expression mode the source each picks.
    std::size_t selected = 0;
    for (std::size_t slot = 0; slot != uniforms.size(); ++slot)
    {
        if (ZK::truncateToInt(selections[slot]) != 1)
            continue;
        slotElements[selected] = slotElements[slot];
        slotNumbers[selected] = slotNumbers[slot];
        uniforms[selected] = uniforms[slot];
        vertices[selected] = vertices[slot];
        ++selected;
    }
    ZK::ParameterValues<float> objects;
    if (mode == kExpression)
        q(p.object,
          ZK::ElementIndices::strands(uniforms.data(), vertices.data(), static_cast<int>(selected)).bound(bindSlot),
          objects);

    for (std::size_t slot = 0; slot != selected; ++slot)
    {
        std::size_t const e = static_cast<std::size_t>(uniforms[slot]);
        std::size_t const v = static_cast<std::size_t>(vertices[slot]);
        std::size_t const j = static_cast<std::size_t>(slotNumbers[slot]);
        float const id = table.id(e);
        std::int32_t const elementId = ZK::truncateToInt(id);
        {
            chosen.clear();
            switch (mode)
            {
            case kAll:
                for (std::size_t s = 0; s < n; ++s)
                    chosen.push_back(s);
                break;
            case kExpression:
                chosen.push_back(static_cast<std::size_t>(
                    std::clamp(ZK::truncateToInt(objects[slot]), 0, static_cast<int>(n) - 1)));
                break;
            case kCycle:
                chosen.push_back(e % n);
                break;
            default:
                chosen.push_back(0);
                break;
            }
            // The key in whole numbers: 100 x id + slot, where negative ids
            // sort after all others.
            double const key = std::trunc(100.0 * static_cast<double>(id) + static_cast<double>(j));
            double const bound = 9.2e18;
            std::int64_t const signedKey = static_cast<std::int64_t>(std::clamp(key, -bound, bound));
            for (std::size_t k = 0; k < chosen.size(); ++k)
            {
                std::size_t const s = chosen[k];
                if (!sources[s])
                    continue;
                GeneratedInstance record;
                record.sourceIndex = static_cast<std::int64_t>(s);
                record.sortKey = static_cast<std::uint64_t>(signedKey);
                record.elementIndex = e;
                record.vertexIndex = v;
                record.instanceNumber = j;
                record.sourceSlot = static_cast<std::uint32_t>(k);
                std::int32_t const words[4] = {elementId, static_cast<std::int32_t>(v), static_cast<std::int32_t>(j),
                                               static_cast<std::int32_t>(k)};
                for (std::int32_t const& word : words)
                    record.nameHash.append(&word, sizeof(word), 4);
                made.push_back(std::move(record));
            }
        }
    }
    if (!made.empty())
        chunks.push_back(std::move(chunk));
}

void zkQuorInstance::m_reportInheritConflict(std::string const& name)
{
    {
        std::lock_guard<std::mutex> lock(m_conflictLock);
        if (!m_reportedConflicts.insert(name).second)
            return;
    }
    error("Can't inherit " + name + " as it already exists on the instance.");
}

void zkQuorInstance::createInstances(Range const& range)
{
    auto const& p = ZK::declared<InstanceParameters>();
    ZK::ParameterReader const q = readParameters();
    ElementTable const& table = m_tables.element;
    std::shared_ptr<ZK::GeoObject> const element = currentObject();
    Settings const& settings = m_tables.settings;
    float const time = settings.time;
    std::shared_ptr<zkQuorStrandSystem> const& system = m_tables.system;
    bool const deform = system != nullptr;
    bool const instancing = settings.instancing;
    int const axis = settings.axis;
    V3f axisVector(0.0f);
    axisVector[axis] = 1.0f;
    std::int64_t const seed = settings.seed;
    std::string const prefix = element->getName() + "_" + name() + "_";
    // Every instance's UUID follows from the node, the element object and the
    // record, so that it is the same at any thread count and costs no random draw.
    ZK::MurmurHash uuidBase;
    uuidBase.append(id().bytes().data(), id().bytes().size(), 1);
    uuidBase.append(element->getName().data(), element->getName().size(), 1);
    std::size_t const elementTotal = table.count;
    std::vector<V3f> ups;
    SharedReferences shared = m_takeSharedReferences(range);

    // The records' scales: one of scale zero makes no instance, and the
    // other values are evaluated at the records kept.
    std::vector<int> uniforms, vertices;
    for (std::size_t r = range.begin(); r != range.end(); ++r)
    {
        uniforms.push_back(static_cast<int>(m_records[r]->elementIndex));
        vertices.push_back(static_cast<int>(m_records[r]->vertexIndex));
    }
    ZK::ParameterValues<V3f> scales, alignments, upVectors, offsets;
    ZK::ParameterValues<float> scaleVariations, alignmentVariations, twists, twistVariations, starts;
    q(p.scale, ZK::ElementIndices::strands(uniforms.data(), vertices.data(), static_cast<int>(range.size())), scales);
    q(p.scaleVariation, ZK::ElementIndices::strands(uniforms.data(), vertices.data(), static_cast<int>(range.size())),
      scaleVariations);
    std::vector<std::size_t> kept;
    std::vector<V3f> keptScales;
    for (std::size_t i = 0; i != range.size(); ++i)
    {
        GeneratedInstance const& record = *m_records[range.begin() + i];
        Imath::Rand48 G2 =
            ZK::elementRandom(seed, static_cast<std::int32_t>(static_cast<std::uint32_t>(record.sortKey)));
        V3f scale = scales[i];
        float const scaleVariation = std::clamp(scaleVariations[i], 0.0f, 1.0f);
        if (scaleVariation > 0.0f)
        {
            float const f = (2.0f * static_cast<float>(G2.nextf()) - 1.0f) * scaleVariation;
            scale = scale * f + scale;
        }
        if (scale.x == 0.0f || scale.y == 0.0f || scale.z == 0.0f)
            continue;
        uniforms[kept.size()] = uniforms[i];
        vertices[kept.size()] = vertices[i];
        kept.push_back(i);
        keptScales.push_back(scale);
    }
    ZK::ElementIndices const atKept =
        ZK::ElementIndices::strands(uniforms.data(), vertices.data(), static_cast<int>(kept.size()));
    q(p.alignment, atKept, alignments);
    q(p.alignmentVariation, atKept, alignmentVariations);
    q(p.upVector, atKept, upVectors);
    q(p.twist, atKept, twists);
    q(p.twistVariation, atKept, twistVariations);
    q(p.offset, atKept, offsets);
    // The first vertex along the strand of the records whose instance is
    // deformed along it.
    std::vector<int> deformedUniforms, deformedVertices, deformedSlot(kept.size(), -1);
    if (deform)
        for (std::size_t k = 0; k != kept.size(); ++k)
        {
            GeneratedInstance const& record = *m_records[range.begin() + kept[k]];
            std::shared_ptr<ZK::GeoObject> const& source = m_sources[static_cast<std::size_t>(record.sourceIndex)];
            if (!source || record.elementIndex >= system->strands.size() || !source->getAttributeAs<V3f>("P"))
                continue;
            deformedSlot[k] = static_cast<int>(deformedUniforms.size());
            deformedUniforms.push_back(uniforms[k]);
            deformedVertices.push_back(vertices[k]);
        }
    q(p.elementPointIndex,
      ZK::ElementIndices::strands(deformedUniforms.data(), deformedVertices.data(),
                                  static_cast<int>(deformedUniforms.size())),
      starts);

    for (std::size_t k = 0; k != kept.size(); ++k)
    {
        std::size_t const r = range.begin() + kept[k];
        GeneratedInstance const& record = *m_records[r];
        std::size_t const e = record.elementIndex;
        std::size_t const v = record.vertexIndex;
        Imath::Rand48 const stream =
            ZK::elementRandom(seed, static_cast<std::int32_t>(static_cast<std::uint32_t>(record.sortKey)));
        Imath::Rand48 G1 = stream, G3 = stream;

        M44f S;
        S.setScale(keptScales[k]);

        M33f const M = table.motionRotation(e);
        V3f a = directionTimes(alignments[k], table.xform);
        float const alignmentVariation = alignmentVariations[k];
        V3f hemisphere(0.0f);
        if (alignmentVariation != 0.0f)
        {
            V3f c;
            float length = 0.0f;
            do
            {
                c = V3f(static_cast<float>(2.0 * G1.nextf() - 1.0), static_cast<float>(2.0 * G1.nextf() - 1.0),
                        static_cast<float>(2.0 * G1.nextf() - 1.0));
                length = c.length();
            } while (!(length > 0.0f && length <= 1.0f));
            hemisphere = c / length;
            hemisphere.y = std::abs(hemisphere.y);
            M44f const Q = Imath::rotationMatrix(V3f(0.0f, 1.0f, 0.0f), a);
            a = normalise(a + pointTimes(hemisphere, Q) * alignmentVariation);
        }
        a = normalise(a * M);
        V3f const up = normalise(upVectors[k] * M);

        double twist = twists[k];
        float const twistVariation = twistVariations[k];
        if (twistVariation != 0.0f)
            twist += (2.0 * G3.nextf() - 1.0) * static_cast<double>(twistVariation);
        M44f Rt;
        Rt.rotate(axisVector * static_cast<float>(twist));
        M44f const A = Imath::rotationMatrixWithUpDir(axisVector, a, up);
        M44f const Ro = Rt * A;

        V3f const R = table.restPosition(e, v);
        V3f const W = pointTimes(((*table.P)[v] - R) * M + R + table.motionOffset(e) + offsets[k], table.xform);
        M44f T;
        T.setTranslation(W);
        M44f I = deform ? M44f() : S * Ro * T;

        std::shared_ptr<ZK::GeoObject> const& source = m_sources[static_cast<std::size_t>(record.sourceIndex)];
        if (!source)
            continue;
        M44f Xs = m_sourceXforms[static_cast<std::size_t>(record.sourceIndex)];
        bool const asInstance = instancing && source->getGeometryType() != ZK::GeometryType::Feather;
        std::string instanceName;
        instanceName.reserve(prefix.size() + 32);
        instanceName += prefix;
        record.nameHash.appendText(instanceName);
        // From the object pool, as the instance's attributes are: every core
        // makes objects at once.
        auto instance = std::allocate_shared<ZK::GeoObject>(
            ZK::ObjectAllocator<ZK::GeoObject>(), std::move(instanceName), asInstance ? ZK::GeometryType::Instance : source->getGeometryType(),
            instanceUuid(uuidBase, record.nameHash));
        // Its own attributes: the source's shared ones, the three parent
        // values, the inherited ones and its transform.
        instance->reserveAttributes(source->numAttributes() + 4 + m_tables.inherit.size());
        m_built[r] = instance;
        instance->getMetaData().reset(source->getMetaData());
        if (asInstance)
            instance->setMetaDataString("instanceObject", source->getName());
        // Set while the object is still empty: the shared attributes keep
        // their own time.
        instance->setSampleTime(time);

        bool rebuiltP = false;
        bool rebuiltN = false;
        if (deform && e < system->strands.size())
        {
            zkQuorStrand& strand = system->strands[e];
            auto const sP = source->getAttributeAs<V3f>("P");
            if (sP)
            {
                transportedUpVectors(strand, up, ups);
                M44f const Md = Xs * S;
                std::vector<V3f> const& from = sP->readable(sP->time());
                auto const sN = source->getAttributeAs<V3f>("N");
                ZK::GeometryType const sourceType = source->getGeometryType();
                std::vector<V3f> const* normals = nullptr;
                std::vector<V3f>* newNormals = nullptr;
                if (sN && (sourceType == ZK::GeometryType::Mesh || sourceType == ZK::GeometryType::Feather))
                {
                    normals = &sN->readable(sN->time());
                    auto const N = instance->addAttribute<V3f>("N", sN->detailType(), normals->size(), AT::Dynamic);
                    newNormals = &N->writable(N->time());
                    rebuiltN = true;
                }
                auto const newP = instance->addAttribute<V3f>("P", AT::Vertex, from.size(), AT::Dynamic);
                std::vector<V3f>& to = newP->writable(newP->time());
                rebuiltP = true;
                std::size_t const vertices = strand.positions.size();
                int const start = ZK::truncateToInt(starts[static_cast<std::size_t>(deformedSlot[k])]);
                std::size_t const firstVertex = static_cast<std::size_t>(std::clamp<std::int64_t>(
                    static_cast<std::int64_t>(record.instanceNumber) + start, 0,
                    static_cast<std::int64_t>(vertices) - 1));
                float const L = vertices == 0 || firstVertex >= strand.arcLengths.size() ? 0.0f
                                                                                         : strand.arcLengths[firstVertex];
                V3f const p0 = vertices == 0 ? V3f(0.0f) : strand.positions[0];
                for (std::size_t k = 0; k < from.size(); ++k)
                {
                    V3f point = pointTimes(from[k], Md);
                    float const arc = L + point[axis];
                    float const dc = std::max(0.0f, arc);
                    V3f const position = strand.interpolate(dc);
                    V3f tangent = normalise(directionTimes(strand.vinterpolate(dc) * strand.placementRotation, table.xform));
                    if (alignmentVariation != 0.0f)
                        tangent = normalise(tangent + pointTimes(hemisphere, Imath::rotationMatrix(V3f(0.0f, 1.0f, 0.0f),
                                                                                                   tangent)) *
                                                          alignmentVariation);
                    M44f const F = Rt * Imath::rotationMatrixWithUpDir(axisVector, tangent, upAt(strand, ups, dc));
                    if (arc < 0.0f)
                        to[k] = pointTimes(point, F * T);
                    else
                    {
                        point[axis] = 0.0f;
                        to[k] = pointTimes(point, F) + p0 + (position - p0) * strand.placementRotation +
                                strand.placementTranslation;
                    }
                    if (newNormals && k < normals->size() && k < newNormals->size())
                        (*newNormals)[k] = pointTimes((*normals)[k], F);
                }
            }
            Xs = M44f();
        }

        std::size_t const taken = shared.taken[static_cast<std::size_t>(record.sourceIndex)]++;
        for (SharedAttribute& attribute : shared.attributes[static_cast<std::size_t>(record.sourceIndex)])
        {
            std::string const& attributeName = *attribute.name;
            if ((rebuiltP && attributeName == "P") || (rebuiltN && attributeName == "N"))
                continue;
            instance->addAttribute(attributeName, std::move(attribute.references[taken]));
        }

        auto addValue = [&](char const* attributeName, float value) {
            auto const attribute = instance->addAttribute<float>(attributeName, AT::Constant, 1, AT::Static);
            attribute->writable(attribute->time())[0] = value;
        };
        addValue("parent_s", table.s ? (*table.s)[e] : 0.0f);
        addValue("parent_t", table.t ? (*table.t)[e] : 0.0f);
        addValue("parent_id", table.id(e));

        for (std::string const& inherited : m_tables.inherit)
        {
            if (instance->hasAttribute(inherited))
            {
                m_reportInheritConflict(inherited);
                continue;
            }
            auto copyValue = [&](auto const& attribute) {
                using T = typename std::decay_t<decltype(*attribute)>::ValueType;
                std::vector<T> const& values = attribute->readable(attribute->time());
                std::size_t index = 0;
                if (values.size() == elementTotal)
                    index = e;
                else if (values.size() == table.P->size())
                    index = v;
                else
                    return;
                if (index >= values.size())
                    return;
                auto const target = instance->addAttribute<T>(inherited, AT::Constant, 1, AT::Static);
                target->writable(target->time())[0] = values[index];
            };
            if (auto const floats = element->getAttributeAs<float>(inherited))
                copyValue(floats);
            else if (auto const vectors = element->getAttributeAs<V3f>(inherited))
                copyValue(vectors);
        }
        instance->setXform(Xs * I);
    }
}

zkQuorInstance::SharedReferences zkQuorInstance::m_takeSharedReferences(Range const& range) const
{
    SharedReferences shared;
    shared.taken.assign(m_sources.size(), 0);
    shared.attributes.resize(m_sources.size());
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
    for (std::shared_ptr<ZK::GeoObject> const& source : m_sources)
        m_sourceXforms.push_back(source ? source->xform() : M44f());
    traceCall("sortRecords", [&] { m_orderRecords(); });
    traceCall("buildInstances", [&] {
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
    for (Kinds const& mine : kinds)
    {
        types.insert(mine.types.begin(), mine.types.end());
        referenced.insert(mine.referenced.begin(), mine.referenced.end());
    }
    // Added in one step, in sorted order; the list is handed over.
    traceCall("addObjects", [&] { out->addObjects(std::move(m_built)); });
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
    m_built.clear();
    m_records.clear();
    m_chunks.clear();
}

void zkQuorInstance::m_orderRecords()
{
    // The chunks are listed in element order: a range's records mostly come
    // in key order already, and then the list is sorted once checked.
    std::vector<RecordChunk const*> chunks;
    chunks.reserve(m_chunks.size());
    for (RecordChunk const& chunk : m_chunks)
        chunks.push_back(&chunk);
    std::sort(chunks.begin(), chunks.end(),
              [](RecordChunk const* a, RecordChunk const* b) { return a->firstElement < b->firstElement; });
    std::vector<std::size_t> starts(chunks.size() + 1, 0);
    for (std::size_t c = 0; c < chunks.size(); ++c)
        starts[c + 1] = starts[c] + chunks[c]->records.size();
    m_records.resize(starts.back());
    tbb::parallel_for(Range(0, chunks.size(), 1), [&](Range const& range) {
        for (std::size_t c = range.begin(); c != range.end(); ++c)
        {
            GeneratedInstance const* const first = chunks[c]->records.data();
            for (std::size_t k = 0; k < chunks[c]->records.size(); ++k)
                m_records[starts[c] + k] = first + k;
        }
    });
    tbb::parallel_sort(m_records.begin(), m_records.end(),
                       [](GeneratedInstance const* a, GeneratedInstance const* b) { return *a < *b; });
}
