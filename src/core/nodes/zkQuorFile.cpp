/*
 * Imports the matching meshes and curves of an Alembic archive into the node's output. pre() turns
 * the frame into an archive time, checks the path and the archive, and starts the walk with a root
 * ImportHandler. For each object the handler imports what it can, then passes a fresh handler with
 * the right transform to each visit of the children. Objects go straight into the output, which
 * all handlers share, while match counts and messages travel back up by being added to the parent.
 * They are reported only after the walk has ended.
 */
#include "nodes/zkQuorFile.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <Imath/ImathMatrix.h>

#include "execution/zkQuorGraphExecution.h"
#include "foundation/zkFilePath.h"
#include "foundation/zkString.h"
#include "framework/zkQuorParameter.h"
#include "framework/zkQuorTypeRegistry.h"
#include "geometry/zkGeoTriMeshFn.h"
#include "graph/zkQuorGraph.h"
#include "io/zkAlembicIO.h"
#include "nodes/zkQuorNodeSupport.h"

std::shared_ptr<ZK::QuorTypeFactory> zkQuorFile::factory = ZK::QuorTypeFactory::create<zkQuorFile>();

namespace
{

// The node type, declared once.
struct FileParameters : ZK::ParameterDeclarations
{
    ZK::DeclaredParameter<std::string> file = addString("file", "File", "").ui(ZK::kUIFilePath);
    ZK::DeclaredParameter<std::string> query = addString("query", "Query", "*");
    ZK::DeclaredParameter<float> frame = addFloat("frame", "Frame Time", "$time").tab("Animation");
    ZK::DeclaredParameter<float> fps = addFloat("fps", "FPS", 24.0f).soft(1.0f, 100.0f);
    ZK::DeclaredParameter<float> timeOffset = addFloat("timeOffset", "Start Time", 0.0f).soft(0.0f, 30.0f);
    ZK::DeclaredParameter<float> timeScale = addFloat("timeScale", "Time Scale", 1.0f).soft(0.1f, 10.0f);
};

// Area-weighted vertex normals of the function set's triangulation, written
// into "N".
void rebuildVertexNormals(ZK::GeoTriMeshFn& functionSet, ZK::Attribute<Imath::V3f>& normals)
{
    // The function set must recompute its own normals before they are copied out below.
    functionSet.recomputeNormals();
    std::vector<Imath::V3f>& values = normals.writable(normals.time());
    // The two sizes may differ; values beyond the shorter one stay as they were.
    std::size_t const count = std::min(values.size(), functionSet.numVertices());
    for (std::size_t i = 0; i < count; ++i)
        values[i] = functionSet.getVertexPtr(i)->m_normal;
}

// The traversal state of one archive walk; each visited object is handled by
// a copy that carries the transform of its own parent chain.
struct ImportHandler
{
    std::vector<ZK::AlembicIOMessage> messages;
    int matched = 0;
    std::string query;
    // The time to read in the archive. Imported objects are given sampleTime instead, which need
    // not be the same.
    float time = 0.0f;
    std::shared_ptr<zkQuorData> output;
    // The graph's sample time and application settings.
    float sampleTime = 0.0f;
    std::shared_ptr<zkQuorApplicationContext> application;
    Imath::M44f transform;

    void operator()(ZK::AlembicReader::ObjectContext const& context)
    {
        int const kind = context.type();
        std::string const name = context.name();
        Imath::M44f childTransform = transform;
        // Objects of this kind only supply a transform. They are imported into a scratch object
        // that never reaches the output, and the query is not applied to them, so a parent whose
        // name does not match still places its children.
        if (kind == 1)
        {
            auto scratch = std::make_shared<ZK::GeoObject>(name, ZK::GeometryType::Mesh);
            scratch->setSampleTime(sampleTime);
            ZK::AlembicObjectImportResult const result = context.import(time, scratch, transform);
            append(result.messages);
            // The import was given the parent's transform, so this is the matrix handed on to the
            // children.
            childTransform = scratch->xform();
        }
        else if (ZK::String::matchwild(query.c_str(), name.c_str()))
        {
            // A name that does not match falls through to the children below; only a failed import
            // ends this branch of the walk.
            if (kind == 2 && !importMesh(context, name))
                return;
            if (kind == 3 && !importCurves(context, name))
                return;
        }

        // The initialisers follow the member order, so a reordered or added member must be matched
        // here and in pre(). Messages and count start empty because they are added to this
        // handler's own afterwards; copying them would count them twice.
        ImportHandler child{{}, 0, query, time, output, sampleTime, application, childTransform};
        context.visitChildren([&child](ZK::AlembicReader::ObjectContext const& c) { child(c); });
        matched += child.matched;
        append(child.messages);
    }

private:
    void append(std::vector<ZK::AlembicIOMessage> const& more)
    {
        messages.insert(messages.end(), more.begin(), more.end());
    }

    // The object imported at the handler's time under the accumulated
    // transform; empty when the import failed, in which case the object and
    // its children are skipped.
    std::shared_ptr<ZK::GeoObject> importObject(ZK::AlembicReader::ObjectContext const& context, std::string const& name,
                                            ZK::GeometryType type, bool& hasNormals)
    {
        // The sample time is set before the import, so that the object already has it when its
        // data arrives.
        auto object = std::make_shared<ZK::GeoObject>(name, type);
        object->setSampleTime(sampleTime);
        ZK::AlembicObjectImportResult const result = context.import(time, object, transform);
        append(result.messages);
        hasNormals = result.hasNormals;
        return result.imported ? object : nullptr;
    }

    bool importMesh(ZK::AlembicReader::ObjectContext const& context, std::string const& name)
    {
        bool hasNormals = false;
        std::shared_ptr<ZK::GeoObject> const object = importObject(context, name, ZK::GeometryType::Mesh, hasNormals);
        if (!object)
            return false;
        // Meshes whose archive held normals are read as they stand, posed;
        // the others get normals rebuilt over their points and a function
        // set over the rest shape, subdivided when the context asks.
        std::shared_ptr<ZK::GeoTriMeshFn> functionSet;
        if (hasNormals)
        {
            functionSet = std::make_shared<ZK::GeoTriMeshFn>(object, "P", "N");
        }
        else
        {
            auto const normals = object->getAttributeAs<Imath::V3f>("N");
            auto const rest = object->getAttributeAs<Imath::V3f>("Nundef");
            if (normals)
            {
                // This function set serves only to compute normals over "P" and is dropped at the
                // end of the block.
                ZK::GeoTriMeshFn posed(object, "P", "N");
                rebuildVertexNormals(posed, *normals);
                if (rest)
                {
                    // Copied after the rebuild, so "Nundef" receives the new normals and not the
                    // values from the import.
                    std::vector<Imath::V3f> const& from = normals->readable(normals->time());
                    std::vector<Imath::V3f>& to = rest->writable(rest->time());
                    std::copy_n(from.begin(), std::min(from.size(), to.size()), to.begin());
                }
            }
            functionSet = zkQuorGraphExecution::buildMesh(object, application, false);
        }
        // A mesh without a function set is still added to the output and still counts as a match.
        if (functionSet)
            output->addMeshFunctionSet(name, functionSet);
        output->addObject(object);
        // Works on the whole output, so the object is added first.
        ZK::mapImportedAttributes(*output, ZK::GeometryType::Mesh);
        ++matched;
        return true;
    }

    // Curves need neither rebuilt normals nor a function set; the flag is here only because
    // importObject asks for it.
    bool importCurves(ZK::AlembicReader::ObjectContext const& context, std::string const& name)
    {
        bool hasNormals = false;
        std::shared_ptr<ZK::GeoObject> const object = importObject(context, name, ZK::GeometryType::Fibres, hasNormals);
        if (!object)
            return false;
        output->addObject(object);
        ZK::mapImportedAttributes(*output, ZK::GeometryType::Fibres);
        ++matched;
        return true;
    }
};

} // namespace

ZK::NodeDeclaration const& zkQuorFile::declaration()
{
    static ZK::NodeDeclaration const declaration{"file", "File", 0, 0, true, {},
                                                ZK::Accepts::Everything, ZK::declared<FileParameters>(), ZK::TypeInfo::kSourceNode};
    return declaration;
}

zkQuorFile::zkQuorFile() = default;
zkQuorFile::~zkQuorFile() = default;

bool zkQuorFile::pre()
{
    auto const& p = ZK::declared<FileParameters>();
    std::string const path = ZK::FilePath::resolve(parameter(p.file)->asString());
    std::string const query = parameter(p.query)->asString();
    float const frame = readParameters()(p.frame);
    float const fps = parameter(p.fps)->asFloat();
    float const timeScale = parameter(p.timeScale)->asFloat();
    float const timeOffset = parameter(p.timeOffset)->asFloat();
    // Frame 36 at 24 fps gives 1.5; with a time scale of 0.5 and a start time of 1 the archive is
    // read at 1.75. Without a positive fps the frame itself is taken as the time, which avoids a
    // division by zero. The offset is added after scaling, so it is not scaled.
    float const t = fps > 0.0f ? frame / fps : frame;
    float const time = timeScale * t + timeOffset;

    if (!graph() || !output())
        return false;

    // Passing an error code keeps the status call from throwing, so a missing path ends in the
    // node's own error message below.
    std::error_code ignored;
    std::filesystem::file_status const status = std::filesystem::status(path, ignored);
    if (!std::filesystem::exists(status))
    {
        error("File " + path + " does not exist!");
        return false;
    }
    ZK::AlembicReader const reader(path);
    if (!reader.isValidAlembicArchive())
    {
        error("File " + path + " does not contain a valid Alembic archive!");
        return false;
    }

    zkQuorNode::EvaluationContext const& evaluation = evaluationContext();
    // The positional arguments follow ImportHandler's member order. The walk starts from the
    // identity, and the sample time falls back to 0 when the evaluation has none.
    ImportHandler root{{}, 0, query, time, output(), evaluation.sampleTimeOr(0.0f), evaluation.application,
                       Imath::M44f()};
    reader.visit([&root](ZK::AlembicReader::ObjectContext const& context) { root(context); });
    // Message types other than these two are not passed on.
    for (ZK::AlembicIOMessage const& m : root.messages)
    {
        if (m.type == ZK::AlembicIOError)
            error(m.text);
        else if (m.type == ZK::AlembicIONotice)
            message(m.text);
    }
    // Only successful imports count, so this also appears when an archive holds nothing but
    // transforms, or when each matching object failed to import.
    if (root.matched == 0)
        error("No objects in file match requested query (" + query + ")");
    // False on success as well: by now the output is complete.
    return false;
}
