#pragma once

#include <memory>

namespace ZK
{
class GeoObject;
class GeoTriMeshFn;
} // namespace ZK

// Uniform Catmull-Clark refinement of meshes that a host marked for
// smoothing (int "subd" = 1, levels in "quorSubdivisionIterations").
class zkQuorSubdivision
{
public:
    // How far meshes may be refined. Read from the environment on every
    // subdivision: QUOR_MAX_SUBDIVISIONS (base-10 integer, at most 5, 2 when
    // unset) and QUOR_WARN_HIGH_SUBDIVISIONS (a clamped request is logged when
    // it begins with "1").
    struct Limits
    {
        int maxLevel = 2;
        bool warnWhenClamped = false;

        static constexpr int kDefaultLevel = 2;
        static constexpr int kHighestLevel = 5;

        static Limits fromEnvironment();
    };

    // Whether meshes are subdivided in this evaluation: the context's
    // subdivision setting is 0 (every mode) or equals its evaluation mode.
    static bool isAllowed(int subdivisionEvaluation, int evaluationMode);

    // Whether the mesh asks for subdivision: its int "subd" starts with 1.
    static bool isRequested(ZK::GeoObject const& mesh);

    // A new mesh refined to min("quorSubdivisionIterations" (2 when absent),
    // limits.maxLevel) levels, carrying "numFaceVertices", "vertexId", the
    // element sets (detail Set), "faceIndex" (only with element sets), "P",
    // "Pundef", "N", "Nundef", the per-vertex float and vector
    // "quorAttribute_*" attributes, "u" and "v", all static. The input is not
    // changed. It is handed back as it is when the level comes to 0 or less,
    // when it has no faces, and (with an error line) when it lacks what
    // refinement needs or its topology is malformed.
    static std::shared_ptr<ZK::GeoObject> subdivideMesh(std::shared_ptr<ZK::GeoObject> const& mesh,
                                                        Limits const& limits);

    // The triangle-mesh function set of a mesh, with its transforms built.
    // The mesh is subdivided first when it asks for it and isAllowed answers
    // true. The set is built over the rest pose ("Pundef", "Nundef") when the
    // (possibly subdivided) mesh has one, else over "P" and "N"; with
    // useCurrentPose over "P" and "N" always. Empty for a null mesh and for
    // a mesh the function set refuses (which it reports).
    static std::shared_ptr<ZK::GeoTriMeshFn> buildMesh(std::shared_ptr<ZK::GeoObject> mesh,
                                                       int subdivisionEvaluation, int evaluationMode,
                                                       bool useCurrentPose, Limits const& limits);
};
