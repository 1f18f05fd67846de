/*
 * Turns core geometry objects into Redshift hair and polygon meshes. The base class picks the
 * extra attributes, sets up the vertex layout and the transforms and attaches constant user data,
 * while the derived classes check their arrays and write strands or triangles. For a mesh,
 * postUpdateContextAndObject must run before doExport, because it builds the triangle list that
 * the export reads. Required arrays are checked before anything is written, and geometry that
 * fails is reported and finished empty. All objects read the width, the instance transforms and
 * the attribute mapping from the context they are given.
 */
#include "RSQuorObject.h"

#include <algorithm>
#include <cstring>

#include "geometry/zkAttribute.h"
#include "geometry/zkGeoObject.h"
#include "geometry/zkGeoTriMeshFn.h"
#include "strands/zkQuorData.h"
#include "zkQuorRedshiftContext.h"
#include "zkQuorRenderCommon.h"

namespace
{

namespace AT = ZK::AttributeTypes;

// The offset of a channel the vertex data does not hold.
unsigned const kAbsent = 0xFFFFu;
// Vertices of the longest strand the staging buffer takes without growing.
std::size_t const kStrandVertices = 65535;
// Bytes of a staged triangle corner unless the layout needs more.
std::size_t const kCornerBytes = 1024;

static_assert(sizeof(Imath::V3f) == 3 * sizeof(float), "positions are written as three floats");

// The number of bytes follows from the array's type: four floats write 16 bytes. Copying bytes
// puts no alignment demand on the offset. The caller must already have ruled out kAbsent.
template <std::size_t N>
void put(unsigned char* vertex, unsigned offset, float const (&values)[N])
{
    std::memcpy(vertex + offset, values, sizeof(values));
}

// The values of a float or vector attribute at its current time.
template <typename T>
std::vector<T> const& current(ZK::AttributeBase const& attribute)
{
    // The cast is unchecked, so T must match the attribute's type(). selectExtras ensures this by
    // admitting only floats and vectors and noting which of the two each one is. The result refers
    // to the core's array and is not a copy.
    return static_cast<ZK::Attribute<T> const&>(attribute).readable(attribute.time());
}

// Elements of an extra attribute at the current time with its detail: one
// per strand or one per point.
struct ExtraValues
{
    // At most one of the two pointers is set, depending on the attribute's type. If both are null,
    // zeros are written for the channel.
    std::vector<float> const* floats = nullptr;
    std::vector<Imath::V3f> const* vectors = nullptr;
    bool perStrand = false;
};

} // namespace

// Converts to Redshift's matrix with the z axis mirrored. The mirror is multiplied on the right,
// which with Imath's row vectors applies it after the transform and so negates the third column. A
// translation row (1, 2, 3, 1) comes out as (1, 2, -3, 1). Points are exported unmirrored, so the
// flip happens in the matrix alone.
void ZKConvertMatrix(Imath::M44f const& in, RSMatrix4x4& out)
{
    static Imath::M44f const mirror(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1);
    Imath::M44f copy;
    for (int r = 0; r < 4; ++r)
    {
        for (int c = 0; c < 3; ++c)
            copy[r][c] = in[r][c];
        // The last column is forced to 0, 0, 0, 1, so anything projective in the input is dropped.
        copy[r][3] = r == 3 ? 1.0f : 0.0f;
    }
    Imath::M44f const converted = copy * mirror;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.m[r][c] = converted[r][c];
}

// Wraps one material in the array form that the vertex data's Setup takes. The storage comes from
// Redshift's allocator and is released with this object, so the list has to live through the call
// that uses it. If the allocation fails, the array keeps its default state.
RSQuorMaterialList::RSQuorMaterialList(RSMaterial* material)
    : m_storage(static_cast<RSMaterial**>(RSAlloc(sizeof(RSMaterial*))))
{
    if (m_storage)
    {
        *m_storage = material;
        m_array = RSArray<RSMaterial*>(m_storage, 1);
    }
}

RSQuorMaterialList::~RSQuorMaterialList()
{
    RSFree(m_storage);
}

// --- Base

RSQuorBaseObject::RSQuorBaseObject(std::shared_ptr<zkQuorRedshiftContext> context_,
                                   std::shared_ptr<ZK::GeoObject> object_)
    : context(std::move(context_)), object(std::move(object_)), userData(RS_UserData_New())
{
}

// Runs after the derived destructor has deleted the mesh, so the user data is still there for as
// long as the mesh that was given it.
RSQuorBaseObject::~RSQuorBaseObject()
{
    RS_UserData_Delete(userData);
}

void RSQuorBaseObject::doExport(std::vector<float> const&) {}

std::uint64_t RSQuorBaseObject::computeMaterialRequirementsHash(RSMaterial*)
{
    return 0;
}

void RSQuorBaseObject::postUpdateContextAndObject(std::vector<MTime>&) {}

void RSQuorBaseObject::setRSObjectMaterial() {}

// Lists the mapped attributes to export beyond the built-in channels: those that exist on the
// object, are not reserved, have one of the wanted details and hold floats or vectors. The order
// of the result matters, because callers use the position as the entry or channel number.
std::vector<RSQuorBaseObject::Extra> RSQuorBaseObject::selectExtras(std::vector<int> const& details) const
{
    std::vector<Extra> extras;
    if (!context || !context->result || !object)
        return extras;
    ZK::GeometryType const type = object->getGeometryType();
    std::vector<std::string> names;
    context->result->getMappedAttributes(type, names);
    for (std::string const& name : names)
    {
        std::shared_ptr<ZK::AttributeBase> const attribute = object->getAttribute(name);
        if (!attribute)
            continue;
        std::string const mapped = context->result->getAttributeMapping(type, name);
        // The reserved set lives in the shared context, so it is emptied and filled afresh before
        // being consulted. The test uses the mapped name, whereas the attribute is looked up and
        // exported under its own name.
        context->reservedAttributes.clear();
        context->reserveAttributes();
        if (context->reservedAttributes.count(mapped))
            continue;
        if (std::find(details.begin(), details.end(), attribute->detailType()) == details.end())
            continue;
        if (attribute->type() == AT::Float || attribute->type() == AT::Vector)
            extras.push_back({name, attribute, attribute->type() == AT::Vector});
    }
    return extras;
}

// Exports one value per object for each constant extra. All entries are declared before
// BeginValues, and the second loop reuses the same indices, so both must walk the list in the same
// order.
void RSQuorBaseObject::addConstantUserData()
{
    RSMeshBase* const mesh = meshBase();
    if (context && object && context->result && userData)
    {
        std::vector<Extra> const extras = selectExtras({AT::Constant});
        userData->SetNumEntries(static_cast<unsigned>(extras.size()));
        for (std::size_t k = 0; k < extras.size(); ++k)
            userData->DeclareEntry(static_cast<unsigned>(k),
                                   extras[k].vector ? "RS_ATTRIBUTETYPE_FLOAT3" : "RS_ATTRIBUTETYPE_FLOAT1",
                                   extras[k].name.c_str());
        userData->BeginValues(0);
        for (std::size_t k = 0; k < extras.size(); ++k)
        {
            unsigned const index = static_cast<unsigned>(k);
            if (extras[k].vector)
            {
                std::vector<Imath::V3f> const& values = current<Imath::V3f>(*extras[k].attribute);
                // Only the first element counts for a constant attribute. An empty array gives
                // zero, so that each declared entry receives a value.
                Imath::V3f const v = values.empty() ? Imath::V3f(0.0f) : values.front();
                userData->SetVector(index, v.x, v.y, v.z);
            }
            else
            {
                std::vector<float> const& values = current<float>(*extras[k].attribute);
                userData->SetFloat(index, values.empty() ? 0.0f : values.front());
            }
        }
    }
    if (mesh)
        mesh->SetUserData(userData);
}

// Expects the caller to have declared the channels and to have a mesh. Offsets are read only after
// Setup, which settles the layout for the mesh's material. A channel that the layout leaves out
// keeps kAbsent, and the writers must test for that before using the offset.
std::vector<unsigned> RSQuorBaseObject::setUpVertexData(RSVertexData& data, std::vector<float> const& times)
{
    RSMeshBase* const mesh = meshBase();
    unsigned const samples = static_cast<unsigned>(times.size());
    RSQuorMaterialList const materials(mesh->GetMaterial(0));
    data.Setup(1, samples, 0, mesh->GetName(), materials.array());
    std::vector<unsigned> offsets(data.GetNumChannels(), kAbsent);
    for (unsigned i = 0; i < offsets.size(); ++i)
        if (data.IsChannelPresent(i))
            offsets[i] = data.GetChannelOffset(i);
    mesh->SetVertexData(&data);
    mesh->SetNumMotionSamples(samples);
    return offsets;
}

// Builds throwaway vertex data without channels and with a single sample, so between calls the
// hash can differ only through the material.
std::uint64_t RSQuorBaseObject::requirementsHashOf(RSMaterial* material) const
{
    RSVertexData* const data = RS_VertexData_New();
    std::uint64_t hash = 0;
    {
        RSQuorMaterialList const materials(material);
        data->Setup(1, 1, 0, "", materials.array());
        hash = data->GetRequirementsHash();
    }
    RS_VertexData_Delete(data);
    return hash;
}

// Gives the mesh one matrix, or one per sample when there are several. With several, the object's
// sample time is moved along and is left at the last sample.
void RSQuorBaseObject::setTransforms(std::vector<MTime> const& transformationSamples)
{
    RSMeshBase* const mesh = meshBase();
    if (!mesh || !object)
        return;
    std::vector<Imath::M44f> const instance =
        context ? context->transforms : std::vector<Imath::M44f>();
    // One world matrix per sample; should the instance miss some, its last one stands in.
    auto instanceAt = [&](std::size_t i) {
        // With three samples and two instance matrices, the third sample reuses the second matrix.
        // With no instance matrices at all, the identity is used.
        return i < instance.size() ? instance[i] : instance.empty() ? Imath::M44f() : instance.back();
    };
    mesh->SetTransformMotion(transformationSamples.size() > 1);
    RSMatrix4x4 matrix;
    if (transformationSamples.size() <= 1)
    {
        // The object's own transform is applied first and the instance's second, following Imath's
        // row vector order. A single sample is read at the time the object already has.
        ZKConvertMatrix(object->xform() * instanceAt(0), matrix);
        mesh->SetTransform(matrix, -1);
        return;
    }
    for (std::size_t i = 0; i < transformationSamples.size(); ++i)
    {
        object->setSampleTime(static_cast<float>(transformationSamples[i].value()));
        ZKConvertMatrix(object->xform() * instanceAt(i), matrix);
        mesh->SetTransform(matrix, static_cast<int>(i));
    }
}

void RSQuorBaseObject::warn(std::string const& text) const
{
    std::string const line = "zkQuor: " + (object ? object->getName() : std::string("an object")) + " " + text;
    RS_Log_Warning(line.c_str());
}

// --- Hair

RSQuorHairObject::RSQuorHairObject(std::string const& name, std::shared_ptr<zkQuorRedshiftContext> context_,
                                   std::shared_ptr<ZK::GeoObject> object_)
    : RSQuorBaseObject(std::move(context_), std::move(object_)), m_hair(RS_MeshHair_New(name.c_str()))
{
}

RSQuorHairObject::~RSQuorHairObject()
{
    RS_MeshHair_Delete(m_hair);
}

std::uint64_t RSQuorHairObject::computeMaterialRequirementsHash(RSMaterial* material)
{
    return requirementsHashOf(material);
}

void RSQuorHairObject::postUpdateContextAndObject(std::vector<MTime>& transformationSamples)
{
    setTransforms(transformationSamples);
}

// Works in three stages: declare the channels and fetch their offsets, check each array against
// the strand counts, then write strand by strand. An unusable required array leaves the hair
// empty, while an unusable optional one is replaced by a default. Positions are read at each of
// the given times, the other arrays once at their own current time.
void RSQuorHairObject::doExport(std::vector<float> const& times)
{
    if (!m_hair || !object)
        return;
    std::vector<Extra> const extras = selectExtras({AT::Uniform, AT::Vertex});
    RSVertexData* const data = RS_VertexData_New();
    // The first three channels are fixed, so extra k sits in channel k + 3. The writing loop
    // relies on the same shift.
    data->SetNumChannels(static_cast<unsigned>(extras.size() + 3));
    data->DeclareChannel(0, "RS_ATTRIBUTETYPE_FLOAT4", "RS_ATTRIBUTEUSAGETYPE_HAIR_POSITION_AND_RADIUS",
                         "<<position+radius>>", 1, 1);
    data->DeclareChannel(1, "RS_ATTRIBUTETYPE_FLOAT2", "RS_ATTRIBUTEUSAGETYPE_TEXCOORD", "<<hairuv>>", 0, 1);
    data->DeclareChannel(2, "RS_ATTRIBUTETYPE_FLOAT2", "RS_ATTRIBUTEUSAGETYPE_TEXCOORD", "featheruv", 1, 1);
    for (std::size_t k = 0; k < extras.size(); ++k)
        data->DeclareChannel(static_cast<unsigned>(k + 3),
                             extras[k].vector ? "RS_ATTRIBUTETYPE_FLOAT3" : "RS_ATTRIBUTETYPE_FLOAT1",
                             "RS_ATTRIBUTEUSAGETYPE_UNSPECIFIED", extras[k].name.c_str(), 1, 1);
    std::vector<unsigned> const map = setUpVertexData(*data, times);
    std::size_t const stride = data->GetStride();

    // The strands' layout and values, checked once: an object whose arrays do
    // not fit its strands is left empty rather than read out of bounds.
    auto const P = object->getAttributeAs<Imath::V3f>("P");
    auto const numVertices = object->getAttributeAs<int>("numVertices");
    auto const sAttribute = object->getAttributeAs<float>("s");
    auto const tAttribute = object->getAttributeAs<float>("t");
    std::vector<std::size_t> offsets;
    std::vector<std::vector<Imath::V3f> const*> positions;
    bool valid = P && numVertices && sAttribute && tAttribute;
    if (!valid)
        warn("lacks one of the attributes P, numVertices, s and t: it is rendered without strands");
    std::vector<int> const* counts = valid ? &numVertices->readable(numVertices->time()) : nullptr;
    // Turns the counts into running starts with one closing entry. Counts of 3 and 4 give 0, 3, 7,
    // so strand 1 covers points 3 to 6 and the last entry is the total number of points.
    if (valid && !QuorRender::strandOffsets(*counts, offsets))
    {
        valid = false;
        warn("has a negative vertex count: it is rendered without strands");
    }
    std::size_t const strands = valid ? counts->size() : 0;
    std::size_t const points = valid ? offsets.back() : 0;
    std::vector<float> const* s = valid ? &sAttribute->readable(sAttribute->time()) : nullptr;
    std::vector<float> const* t = valid ? &tAttribute->readable(tAttribute->time()) : nullptr;
    for (std::size_t k = 0; valid && k < times.size(); ++k)
    {
        positions.push_back(&P->readable(times[k]));
        // Positions must match the total exactly at each time, since the same point index is used
        // for all motion samples.
        valid = positions.back()->size() == points;
    }
    // These two hold one value per strand, not per point. Longer arrays are accepted and the
    // surplus is ignored.
    if (valid && (s->size() < strands || t->size() < strands))
        valid = false;
    if (!valid && P && numVertices && sAttribute && tAttribute)
        warn("has positions, s or t that do not match its strands: it is rendered without strands");

    // Fetches a per-point float array, or null if it is missing or too short, so that a non-null
    // result can be indexed with any point.
    auto const optional = [&](char const* name) -> std::vector<float> const* {
        auto const attribute = object->getAttributeAs<float>(name);
        std::vector<float> const* values = attribute ? &attribute->readable(attribute->time()) : nullptr;
        return values && values->size() >= points ? values : nullptr;
    };
    std::vector<float> const* const width = valid ? optional("width") : nullptr;
    std::vector<float> const* featherU = valid ? optional("feather_u") : nullptr;
    std::vector<float> const* featherV = valid ? optional("feather_v") : nullptr;
    // The two feather coordinates are used only as a pair. If one is missing, the other is dropped
    // and both are written as 0.
    if (!featherU || !featherV)
        featherU = featherV = nullptr;
    std::vector<ExtraValues> extraValues(extras.size());
    for (std::size_t k = 0; valid && k < extras.size(); ++k)
    {
        ExtraValues& values = extraValues[k];
        values.perStrand = extras[k].attribute->detailType() == AT::Uniform;
        // A uniform attribute needs an element per strand and any other one an element per point.
        // For counts of 3 and 4 that is 2 against 7.
        std::size_t const needed = values.perStrand ? strands : points;
        if (extras[k].vector)
        {
            values.vectors = &current<Imath::V3f>(*extras[k].attribute);
            // An array that is too short is dropped but its channel stays declared, so the
            // vertices get zeros there.
            if (values.vectors->size() < needed)
                values.vectors = nullptr;
        }
        else
        {
            values.floats = &current<float>(*extras[k].attribute);
            if (values.floats->size() < needed)
                values.floats = nullptr;
        }
    }

    // Strands are written only from arrays that passed the checks above.
    std::size_t const written = valid ? strands : 0;
    std::size_t longest = 0;
    for (std::size_t i = 0; i < written; ++i)
        longest = std::max(longest, offsets[i + 1] - offsets[i]);
    // One buffer serves all strands in turn, with vertex j at j * stride. It grows beyond the
    // usual size only when a strand is longer than kStrandVertices.
    std::vector<unsigned char> buffer(stride * std::max(kStrandVertices, longest));
    float const widthFactor = context ? context->width : 1.0f;
    for (std::size_t i = 0; i < written; ++i)
    {
        std::size_t const first = offsets[i];
        std::size_t const count = offsets[i + 1] - first;
        for (std::size_t j = 0; j < count; ++j)
        {
            std::size_t const point = first + j;
            unsigned char* const vertex = buffer.data() + j * stride;
            if (map[0] != kAbsent)
            {
                // A usable per-point width replaces the context's width and is not multiplied by
                // it.
                float const radius = width ? (*width)[point] : widthFactor;
                for (std::size_t k = 0; k < positions.size(); ++k)
                {
                    Imath::V3f const& p = (*positions[k])[point];
                    float const value[4] = {p.x, p.y, p.z, radius};
                    // Motion samples lie next to each other inside the vertex. Each takes four
                    // floats, or 16 bytes, so the third sample starts 32 bytes after the channel's
                    // offset.
                    put(vertex, map[0] + static_cast<unsigned>(16 * k), value);
                }
            }
            if (map[1] != kAbsent)
            {
                // Indexed by strand, so all vertices of a strand share the same coordinates.
                float const value[2] = {(*s)[i], (*t)[i]};
                put(vertex, map[1], value);
            }
            if (map[2] != kAbsent)
            {
                float const value[2] = {featherU ? (*featherU)[point] : 0.0f, featherV ? (*featherV)[point] : 0.0f};
                put(vertex, map[2], value);
            }
            for (std::size_t k = 0; k < extraValues.size(); ++k)
            {
                unsigned const offset = map[k + 3];
                if (offset == kAbsent)
                    continue;
                ExtraValues const& values = extraValues[k];
                // With strand starts 0, 3, 7, the second vertex of strand 1 is point 4. A
                // per-strand extra reads element 1 for it and a per-point extra reads element 4.
                std::size_t const element = values.perStrand ? i : point;
                if (extras[k].vector)
                {
                    Imath::V3f const v = values.vectors ? (*values.vectors)[element] : Imath::V3f(0.0f);
                    float const value[3] = {v.x, v.y, v.z};
                    put(vertex, offset, value);
                }
                else
                {
                    float const value[1] = {values.floats ? (*values.floats)[element] : 0.0f};
                    put(vertex, offset, value);
                }
            }
        }
        m_hair->AddStrand(static_cast<unsigned>(count), buffer.data());
    }
    RS_VertexData_Delete(data);
    // Finish is reached even when the checks failed, which leaves a completed hair mesh without
    // strands.
    m_hair->Finish(0);
}

// --- Polygon mesh

RSQuorMeshObject::RSQuorMeshObject(std::string const& name, std::shared_ptr<zkQuorRedshiftContext> context_,
                                   std::shared_ptr<ZK::GeoObject> object_)
    : RSQuorBaseObject(std::move(context_), std::move(object_)), m_mesh(RS_Mesh_New(name.c_str()))
{
}

RSQuorMeshObject::~RSQuorMeshObject()
{
    RS_Mesh_Delete(m_mesh);
    m_meshFn.reset();
}

std::uint64_t RSQuorMeshObject::computeMaterialRequirementsHash(RSMaterial* material)
{
    return requirementsHashOf(material);
}

void RSQuorMeshObject::postUpdateContextAndObject(std::vector<MTime>& transformationSamples)
{
    // Triangulates the object from P and N. Without this step doExport finds no triangle list and
    // exports an empty mesh.
    m_meshFn = object ? std::make_shared<ZK::GeoTriMeshFn>(object, "P", "N") : nullptr;
    setTransforms(transformationSamples);
}

// Follows the same stages as the hair export but writes three separate corner records per
// triangle, so a point shared by several triangles is written once for each of them.
void RSQuorMeshObject::doExport(std::vector<float> const& times)
{
    if (!m_mesh || !object)
        return;
    RSVertexData* const data = RS_VertexData_New();
    data->SetNumChannels(3);
    data->DeclareChannel(0, "RS_VERTEXATTRIBUTETYPE_FLOAT3", "RS_VERTEXATTRIBUTEUSAGETYPE_POSITION", "<<position>>", 1,
                         1);
    data->DeclareChannel(1, "RS_VERTEXATTRIBUTETYPE_NORMAL", "RS_VERTEXATTRIBUTEUSAGETYPE_NORMAL", "<<normal>>", 1, 1);
    data->DeclareChannel(2, "RS_VERTEXATTRIBUTETYPE_FLOAT2", "RS_VERTEXATTRIBUTEUSAGETYPE_TEXCOORD", "uv0", 0, 1);
    std::vector<unsigned> const map = setUpVertexData(*data, times);
    std::size_t const stride = data->GetStride();

    // Every corner's point must be found in the positions (and normals) of
    // every sample, checked once before the triangles are written.
    auto const P = object->getAttributeAs<Imath::V3f>("P");
    auto const N = object->getAttributeAs<Imath::V3f>("N");
    // Normals are demanded only if the material's layout kept their channel. A mesh without N is
    // still exported when it did not.
    bool const needNormals = map[1] != kAbsent;
    bool valid = m_meshFn && m_meshFn->isValid() && P && (N || !needNormals);
    // Becomes one more than the highest point index in use. A single triangle with the ids 0, 5
    // and 2 gives 6, so each sample must hold at least six positions.
    std::size_t points = 0;
    if (valid)
        for (ZK::Triangle const& triangle : m_meshFn->m_triangles)
            for (std::int32_t id : triangle.m_vertexIds)
                points = std::max(points, static_cast<std::size_t>(std::max(id, 0)) + 1);
    std::vector<std::vector<Imath::V3f> const*> positions;
    std::vector<std::vector<Imath::V3f> const*> normals;
    for (std::size_t m = 0; valid && m < times.size(); ++m)
    {
        positions.push_back(&P->readable(times[m]));
        if (needNormals)
            normals.push_back(&N->readable(times[m]));
        // Having more points than the triangles refer to is fine here, unlike the exact match
        // required for strands.
        valid = positions.back()->size() >= points && (!needNormals || normals.back()->size() >= points);
    }
    if (!valid)
        warn("is no mesh with positions and normals for all its triangles: it is rendered without triangles");

    // The records lie recordBytes apart and not stride apart. With a stride of 32 the corners
    // start at 0, 1024 and 2048.
    std::size_t const recordBytes = std::max(kCornerBytes, stride);
    std::vector<unsigned char> records(3 * recordBytes);
    std::size_t const triangles = valid ? m_meshFn->m_triangles.size() : 0;
    for (std::size_t n = 0; n < triangles; ++n)
    {
        ZK::Triangle const& triangle = m_meshFn->m_triangles[n];
        for (int corner = 0; corner < 3; ++corner)
        {
            unsigned char* const record = records.data() + static_cast<std::size_t>(corner) * recordBytes;
            std::size_t const point = static_cast<std::size_t>(triangle.m_vertexIds[corner]);
            if (map[0] != kAbsent)
                for (std::size_t m = 0; m < positions.size(); ++m)
                {
                    Imath::V3f const& p = (*positions[m])[point];
                    float const value[3] = {p.x, p.y, p.z};
                    // Each motion sample takes three floats, or 12 bytes, so sample 2 starts 24
                    // bytes after the channel's offset.
                    put(record, map[0] + static_cast<unsigned>(12 * m), value);
                }
            if (needNormals)
                for (std::size_t m = 0; m < normals.size(); ++m)
                {
                    Imath::V3f const& normal = (*normals[m])[point];
                    RSNormal packed;
                    packed.Set(normal.x, normal.y, normal.z);
                    // Normals are stored packed, and the step of 4 relies on RSNormal occupying
                    // four bytes. A larger type would make neighbouring samples overlap.
                    std::memcpy(record + map[1] + 4 * m, &packed, sizeof(packed));
                }
            if (map[2] != kAbsent)
            {
                // Texture coordinates belong to the triangle's corner and not to the point, so two
                // triangles can meet at a point with different coordinates along a seam.
                float const value[2] = {triangle.m_u[corner], triangle.m_v[corner]};
                put(record, map[2], value);
            }
        }
        // The corners are passed as first, third, second. This reverses the winding, which
        // balances the change of handedness caused by the mirrored z axis in ZKConvertMatrix.
        // Changing only one of the two would turn the faces around.
        m_mesh->AddTriangle(records.data(), records.data() + 2 * recordBytes, records.data() + recordBytes, 0);
    }
    RS_VertexData_Delete(data);
    m_mesh->Finish(0);
}
