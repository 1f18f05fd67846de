#pragma once

// Alembic import and export of geometry objects.
//
// Reading: ZK::AlembicReader opens an archive and walks its objects with a
// callback; a visited object is imported at a time into a ZK::GeoObject
// (transforms into "ws", meshes and curves into the usual attributes, their
// extra properties into attributes of the detail type their counts fit).
// Every value that varies in time is blended from the two stored samples that
// bracket the time.
//
// Writing: ZK::AlembicWriter owns one archive file and its time sampling; a
// tree of transform groups (ZK::AlembicGroupWriter) holds one object writer
// per exported mesh or fibres object. Every write appends the next sample.
//
// Errors of the archive library never leave these interfaces: imports report
// them as error messages of their result, writers as a false return, an
// invalid writer or an empty pointer, each with a logged error line.

#include "geometry/zkGeoObject.h"

#include <alembic/AbcGeom.h>

#include <Imath/ImathMatrix.h>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace ZK
{

class AlembicArbParamExporter;
struct AlembicElementCounts;

// ---------------------------------------------------------------- results

enum AlembicIOMessageType : int
{
    AlembicIOError = 0,   // the import of the object failed
    AlembicIONotice = 1   // worth a log line
};

struct AlembicIOMessage
{
    AlembicIOMessageType type = AlembicIOError;
    std::string text;
};

struct AlembicObjectImportResult
{
    bool imported = false;
    // True when a mesh or curves import filled "N" from the file.
    bool hasNormals = false;
    std::vector<AlembicIOMessage> messages;

    void addMessage(AlembicIOMessageType type, std::string const& text);
};

// ---------------------------------------------------------------- reader

class AlembicReader
{
public:
    class ObjectContext;
    using Callback = std::function<void(ObjectContext const&)>;

    // Opens the archive; never throws. A missing, unreadable or foreign file
    // leaves the archive invalid (see isValidAlembicArchive and errorMessage).
    explicit AlembicReader(std::string const& path);
    ~AlembicReader();

    bool isValidAlembicArchive() const;
    // Why the archive did not open; empty when it did.
    std::string errorMessage() const;

    // Calls the callback once with the archive's top object; nothing else is
    // visited unless the callback descends. Does nothing on an invalid archive.
    void visit(Callback const& callback) const;

    // One visited object. Valid only while the callback invocation that
    // received it runs: never store it.
    class ObjectContext
    {
    public:
        std::string name() const;
        std::string fullName() const;
        // 0 any other object, 1 transform, 2 polygon mesh, 3 curves, 4 points.
        int type() const;
        // Visits the direct children with this context's callback, or with
        // another one, which the children's contexts then carry.
        void visitChildren() const;
        void visitChildren(Callback const& callback) const;
        // Imports this object's sample at time (seconds) into object; matrix is
        // the world matrix accumulated for the object's parent.
        AlembicObjectImportResult import(float time, std::shared_ptr<GeoObject> object,
                                         Imath::M44f const& matrix) const;

        struct PImpl;

    private:
        friend class AlembicReader;
        ObjectContext(AlembicReader const* reader, Alembic::Abc::IObject const* object, Callback const* callback);
        std::shared_ptr<PImpl> m_pimpl;
    };

    struct PImpl;

private:
    std::shared_ptr<PImpl> m_pimpl;
};

// ---------------------------------------------------------------- sampling

// Counts of the object that extra properties are placed on.
struct AttributeTopologyInfo
{
    int geometryType = 0;  // 1 mesh, 4 fibres
    int count1 = 0;        // mesh: points;        fibres: strands
    int count2 = 0;        // mesh: faces;         fibres: points
    int count3 = 0;        // mesh: face-vertices
    // Meshes: the place in the object of every face-vertex of the file (faces
    // in order, each face's corners reversed). Face-varying data follow it.
    std::shared_ptr<std::vector<int> const> cornerOrder;
};

// Floor and ceil sample indices for time among numSamples samples and the
// weight of the ceil sample. A time within 0.0001 of a stored sample gives
// that sample alone with weight 0.
float getWeightAndIndex(float time, Alembic::AbcCoreAbstract::TimeSamplingPtr const& timeSampling,
                        std::size_t numSamples, long& floorIndex, long& ceilIndex);

template <class PROPERTY> struct PropertyInterpolationTraits;

template <> struct PropertyInterpolationTraits<Alembic::AbcGeom::IXformSchema>
{
    using SampleType = Imath::M44f;
    // Blends two transforms by decomposition: scale, shear and translation
    // linearly, rotation along the shorter arc. Matrices without a usable
    // decomposition (a zero scale) are blended element by element.
    static Imath::M44f interpolate(Imath::M44f A, Imath::M44f B, float weight);
};

// Element count of the first stored sample; 0 for an invalid property.
int getPropertySize(Alembic::Abc::IArrayProperty const& property);
int getPropertySize(Alembic::AbcGeom::IN3fGeomParam const& param);
int getPropertySize(Alembic::AbcGeom::IV2fGeomParam const& param);
int getPropertySize(Alembic::AbcGeom::IFloatGeomParam const& param);

// Extra properties: arrays become attributes of the detail type their count
// fits, scalars one-value attributes; int32, uint32, float32 and float32[3]
// are read, anything else is skipped.
// Indexed parameters (".vals" picked by ".indices") are read expanded. What
// is not read (a count that fits nothing, another type, a nested compound)
// is added to unread, when given, as its name and the reason.
void importProps(Alembic::Abc::ICompoundProperty compound, float time, std::shared_ptr<GeoObject> object,
                 AttributeTopologyInfo const& info, std::vector<std::string>* unread = nullptr);
void importArrayProp(Alembic::Abc::IArrayProperty property, float time, std::shared_ptr<GeoObject> object,
                     AttributeTopologyInfo const& info);
void importScalarProp(Alembic::Abc::IScalarProperty property, float time, std::shared_ptr<GeoObject> object);
// The detail type an array property's count fits, or 0 (with a log line).
int detailTypeFromProp(Alembic::Abc::IArrayProperty property, AttributeTopologyInfo const& info);

// ---------------------------------------------------------------- importers

AlembicObjectImportResult importXform(Alembic::AbcGeom::IXform schemaObject, Imath::M44f const& matrix, float time,
                                      std::shared_ptr<GeoObject> object);
AlembicObjectImportResult importPolyMesh(Alembic::AbcGeom::IPolyMesh schemaObject, Imath::M44f const& matrix,
                                         float time, std::shared_ptr<GeoObject> object);
AlembicObjectImportResult importCurves(Alembic::AbcGeom::ICurves schemaObject, Imath::M44f const& matrix,
                                       float time, std::shared_ptr<GeoObject> object);
AlembicObjectImportResult importPoints(Alembic::AbcGeom::IPoints schemaObject, Imath::M44f const& matrix,
                                       float time, std::shared_ptr<GeoObject> object);

// ---------------------------------------------------------------- writer

struct AlembicWriterOptions
{
    double frame = 0.0;                        // base frame of the export
    double fps = 24.0;                         // frames per second
    std::vector<double> sampleOffsets{0.0};    // offsets in frames from frame, ascending, at least one
    // Makes the exporter of each group and object; the default exporters when empty.
    std::function<std::shared_ptr<AlembicArbParamExporter>()> exporterFactory;
};

class AlembicGroupWriter;
class AlembicObjectWriter;

// One archive file. Sample k of every transform and schema lies at time
// (frame + offset[k mod N]) / fps + (k div N) * cycle. The file is complete
// once close() returned true (or when the writer, its groups and object
// writers are all gone); until then an existing file of that name is kept.
// An archive in which a mesh or curves object got no sample is never
// completed (other tools cannot read such an object): close() returns false
// with a logged error naming the objects, and an existing file stays. The
// archive metadata carries the writer's frames per second ("_ai_DCC_FPS").
class AlembicWriter
{
public:
    AlembicWriter(std::string const& fileName, AlembicWriterOptions const& options);
    ~AlembicWriter();

    // False when the archive could not be created (see errorMessage).
    bool isValid() const;
    std::string const& errorMessage() const;

    // A new group directly under the archive's top; empty on failure.
    std::shared_ptr<AlembicGroupWriter> createGroup(std::string const& name);

    // Finishes the file; false (with a logged error) when that fails or the
    // writer is invalid. Later writes fail.
    bool close();

    struct PImpl;
    std::shared_ptr<PImpl> m_pimpl;
};

// One Alembic transform. Its samples never inherit the parent's transform.
class AlembicGroupWriter
{
public:
    // Prefer AlembicWriter::createGroup and createGroup below, which return
    // an empty pointer for a group that could not be created.
    AlembicGroupWriter(AlembicWriter* writer, std::string const& name, AlembicGroupWriter* parent);
    ~AlembicGroupWriter();

    bool isValid() const;
    std::shared_ptr<AlembicGroupWriter> createGroup(std::string const& name);
    // A curves writer for Fibres, a mesh writer for Mesh; empty for any other
    // type or on failure.
    std::shared_ptr<AlembicObjectWriter> createObject(std::string const& name, GeometryType type);
    // Appends one transform sample (the world matrix).
    bool write(Imath::M44f const& matrix);

    struct PImpl;
    std::shared_ptr<PImpl> m_pimpl;
};

// Writes the samples of one object. Every write call takes the next time
// slot of the archive's sampling: a write that fails (an object without the
// required attributes, malformed topology) returns false with a logged error,
// and its slot is then filled by repeating the neighbouring sample, so later
// samples keep their times. Normals, uvs, widths and extra attributes are
// written under the geometry scope their detail type and count give (see
// alembicScopeFor); values whose count fits no scope are left out of the
// sample with a logged error.
class AlembicObjectWriter
{
public:
    virtual ~AlembicObjectWriter();
    virtual bool write(std::shared_ptr<GeoObject> const& object) = 0;

protected:
    AlembicObjectWriter(AlembicWriterOptions const& options, std::set<std::string> const& excluded);
    // Runs one write in its time slot and keeps library errors inside.
    bool writeSlot(std::function<bool(std::size_t slot)> const& write);
    // Hands the object's compounds to the exporter for the sample in slot.
    void exportParams(Alembic::AbcGeom::OSchemaBase const& schema, std::shared_ptr<GeoObject> const& object,
                        std::size_t slot);
    // The values of a geometry parameter the writer writes itself (from the
    // named attribute, or uvs from two float attributes) and the scope their
    // detail type and count give; -1, with a logged error for values that
    // fit no scope, when there is nothing to write.
    template <typename T>
    int valuesFor(GeoObject const& object, char const* name, AlembicElementCounts const& elements,
                    std::vector<T>& values);
    int uvsFor(GeoObject const& object, char const* uName, char const* vName, AlembicElementCounts const& elements,
                 std::vector<Imath::V2f>& uvs);

    AlembicWriterOptions m_options;
    std::shared_ptr<AlembicArbParamExporter> m_exporter;
    std::size_t m_slots = 0;
    // The scope each of the writer's own parameters was made with.
    std::map<std::string, int> m_scopes;
    // How many samples the object has; the archive refuses to complete
    // while any object has none.
    std::shared_ptr<std::size_t> m_numSamples = std::make_shared<std::size_t>(0);

private:
    friend class AlembicGroupWriter;
};

class AlembicMeshWriter : public AlembicObjectWriter
{
public:
    AlembicMeshWriter(std::shared_ptr<Alembic::AbcGeom::OPolyMesh>&& object, AlembicWriterOptions const& options);
    ~AlembicMeshWriter() override;
    bool write(std::shared_ptr<GeoObject> const& object) override;

private:
    bool writeObject(std::shared_ptr<GeoObject> const& object, std::size_t slot);
    std::shared_ptr<Alembic::AbcGeom::OPolyMesh> m_object;
    Alembic::AbcGeom::OPolyMeshSchema* m_schema = nullptr;
};

class AlembicCurvesWriter : public AlembicObjectWriter
{
public:
    AlembicCurvesWriter(std::shared_ptr<Alembic::AbcGeom::OCurves>&& object, AlembicWriterOptions const& options);
    ~AlembicCurvesWriter() override;
    bool write(std::shared_ptr<GeoObject> const& object) override;

private:
    bool writeObject(std::shared_ptr<GeoObject> const& object, std::size_t slot);
    std::shared_ptr<Alembic::AbcGeom::OCurves> m_object;
    Alembic::AbcGeom::OCurvesSchema* m_schema = nullptr;
};

} // namespace ZK
