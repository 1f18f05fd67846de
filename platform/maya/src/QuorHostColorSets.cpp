// Colour sets of meshes: named sets of per face-vertex colours, one of them
// current. A face-vertex that was never given a colour reads (-1, -1, -1, -1).
#include <algorithm>

#include <maya/MFnMesh.h>

#include "QuorHostScene.h"

using QuorHost::MeshGeometry;
using QuorHost::report;
using QuorHost::Scene;

namespace
{

// Keeps a mesh's named colour sets and edits them. Each set holds a colour array and an
// assigned-flag array that run parallel to the face-vertex list in connects. Methods fetch the
// geometry through meshGeometry, then pick a set by name or through the currentColorSet index.
// Successful edits end in notifyChanged, which marks the node's outMesh dirty. The helpers return
// pointers and references into the colorSets vector, so adding or erasing a set can invalidate
// them.
MColor const kUnset(-1.0f, -1.0f, -1.0f, -1.0f);

MeshGeometry::ColorSet* findSet(MeshGeometry& mesh, std::string const& name)
{
    auto const found = std::find_if(mesh.colorSets.begin(), mesh.colorSets.end(),
                                    [&](MeshGeometry::ColorSet const& set) { return set.name == name; });
    return found == mesh.colorSets.end() ? nullptr : &*found;
}

// The named set, or the current one for no name.
MeshGeometry::ColorSet* chosenSet(MeshGeometry& mesh, MString const* name)
{
    // An unknown name gives null; it does not fall back to the current set.
    if (name && !name->isEmpty())
        return findSet(mesh, name->str());
    if (mesh.currentColorSet < 0 || static_cast<std::size_t>(mesh.currentColorSet) >= mesh.colorSets.size())
        return nullptr;
    return &mesh.colorSets[static_cast<std::size_t>(mesh.currentColorSet)];
}

// Sizes both arrays to connects, so entry i belongs to face-vertex i. Does not check for a
// duplicate name and leaves currentColorSet alone; both are up to the caller.
MeshGeometry::ColorSet& addSet(MeshGeometry& mesh, std::string const& name)
{
    MeshGeometry::ColorSet set;
    set.name = name;
    set.colors.assign(mesh.connects.size(), kUnset);
    set.assigned.assign(mesh.connects.size(), 0);
    mesh.colorSets.push_back(std::move(set));
    return mesh.colorSets.back();
}

// The current set for an edit; a mesh without colour sets gets "colorSet1".
MeshGeometry::ColorSet& editedSet(MeshGeometry& mesh)
{
    if (MeshGeometry::ColorSet* current = chosenSet(mesh, nullptr))
        return *current;
    std::string name = "colorSet1";
    // Sets may exist while none is current, so "colorSet1" can be taken. With colorSet1 and
    // colorSet2 present, the loop stops at "colorSet3".
    for (int n = 2; findSet(mesh, name); ++n)
        name = "colorSet" + std::to_string(n);
    addSet(mesh, name);
    mesh.currentColorSet = static_cast<int>(mesh.colorSets.size()) - 1;
    return mesh.colorSets.back();
}

// The flag has to be set with the colour: readers go by it, so an assigned (-1, -1, -1, -1) still
// counts as a real colour.
void assign(MeshGeometry::ColorSet& set, std::size_t faceVertex, MColor const& color)
{
    set.colors[faceVertex] = color;
    set.assigned[faceVertex] = 1;
}

} // namespace

void MFnMesh::notifyChanged() const
{
    if (QuorHost::Handles::node(m_object))
        Scene::get().propagateDirty(QuorHost::Handles::node(m_object),
                                    QuorHost::PlugKey{QuorHost::Handles::node(m_object)->findAttribute("outMesh").get(), -1});
}

MStatus MFnMesh::getColorSetNames(MStringArray& names) const
{
    names.clear();
    MStatus status;
    Geometry* mesh = meshGeometry(&status);
    if (!mesh)
        return status;
    for (MeshGeometry::ColorSet const& set : mesh->colorSets)
        names.append(MString(set.name));
    return MStatus::kSuccess;
}

int MFnMesh::numColorSets(MStatus* status) const
{
    Geometry* mesh = meshGeometry(status);
    return mesh ? static_cast<int>(mesh->colorSets.size()) : 0;
}

// The new set does not become current, so edits reach it only once setCurrentColorSetName has
// chosen it. The modifier argument is ignored.
MString MFnMesh::createColorSetWithName(MString const& colorSetName, MDGModifier*, MStatus* status)
{
    MStatus result;
    Geometry* mesh = meshGeometry(&result);
    if (mesh && (colorSetName.isEmpty() || findSet(*mesh, colorSetName.str())))
        result = MStatus(MStatus::kInvalidParameter, "The colour set name '" + colorSetName.str() + "' is taken or empty");
    if (!result)
    {
        report(status, result);
        return MString();
    }
    addSet(*mesh, colorSetName.str());
    notifyChanged();
    report(status, MStatus::kSuccess);
    return colorSetName;
}

MStatus MFnMesh::deleteColorSet(MString const& colorSetName)
{
    MStatus status;
    Geometry* mesh = meshGeometry(&status);
    if (!mesh)
        return status;
    MeshGeometry::ColorSet const* set = findSet(*mesh, colorSetName.str());
    if (!set)
        return MStatus(MStatus::kInvalidParameter, "The mesh has no colour set '" + colorSetName.str() + "'");
    // The set pointer points into the vector, so the difference is its index. It must be taken
    // before the erase shifts the elements.
    int const index = static_cast<int>(set - mesh->colorSets.data());
    mesh->colorSets.erase(mesh->colorSets.begin() + index);
    // Keeps the index on the same set after the shift. With three sets and current 2, deleting set
    // 0 makes it 1; deleting set 2 itself falls back to 0, and deleting the only set gives -1.
    if (mesh->currentColorSet == index)
        mesh->currentColorSet = mesh->colorSets.empty() ? -1 : 0;
    else if (mesh->currentColorSet > index)
        --mesh->currentColorSet;
    notifyChanged();
    return MStatus::kSuccess;
}

MString MFnMesh::currentColorSetName(int, MStatus* status) const
{
    Geometry* mesh = meshGeometry(status);
    MeshGeometry::ColorSet const* set = mesh ? chosenSet(*mesh, nullptr) : nullptr;
    return set ? MString(set->name) : MString();
}

MStatus MFnMesh::setCurrentColorSetName(MString const& colorSetName)
{
    MStatus status;
    Geometry* mesh = meshGeometry(&status);
    if (!mesh)
        return status;
    MeshGeometry::ColorSet const* set = findSet(*mesh, colorSetName.str());
    if (!set)
        return MStatus(MStatus::kInvalidParameter, "The mesh has no colour set '" + colorSetName.str() + "'");
    mesh->currentColorSet = static_cast<int>(set - mesh->colorSets.data());
    notifyChanged();
    return MStatus::kSuccess;
}

MStatus MFnMesh::setVertexColor(MColor const& color, int vertexIndex)
{
    MStatus status;
    Geometry* mesh = meshGeometry(&status);
    if (!mesh)
        return status;
    // Checked before editedSet, so a bad index does not leave a new set behind.
    if (vertexIndex < 0 || static_cast<std::size_t>(vertexIndex) >= mesh->points.size())
        return MStatus(MStatus::kInvalidParameter, "The mesh has no vertex " + std::to_string(vertexIndex));
    MeshGeometry::ColorSet& set = editedSet(*mesh);
    // Colours the vertex in every face that uses it: with connects {0,1,2, 0,2,3}, vertex 2 sets
    // entries 2 and 4.
    for (std::size_t i = 0; i < mesh->connects.size(); ++i)
        if (mesh->connects[i] == vertexIndex)
            assign(set, i, color);
    notifyChanged();
    return MStatus::kSuccess;
}

MStatus MFnMesh::setFaceVertexColor(MColor const& color, int faceIndex, int vertexIndex)
{
    MStatus status;
    Geometry* mesh = meshGeometry(&status);
    if (!mesh)
        return status;
    // The face's first entry in connects is the sum of the counts before it: with counts {4,3,4},
    // face 2 starts at 7. The second loop condition stops a too large faceIndex from reading past
    // counts.
    std::size_t first = 0;
    for (int f = 0; f < faceIndex && static_cast<std::size_t>(f) < mesh->counts.size(); ++f)
        first += static_cast<std::size_t>(mesh->counts[static_cast<std::size_t>(f)]);
    if (faceIndex >= 0 && static_cast<std::size_t>(faceIndex) < mesh->counts.size())
        for (int k = 0; k < mesh->counts[static_cast<std::size_t>(faceIndex)]; ++k)
            if (mesh->connects[first + static_cast<std::size_t>(k)] == vertexIndex)
            {
                // editedSet runs only once the corner is found, so a failed call creates no set.
                assign(editedSet(*mesh), first + static_cast<std::size_t>(k), color);
                notifyChanged();
                return MStatus::kSuccess;
            }
    return MStatus(MStatus::kInvalidParameter, "Face " + std::to_string(faceIndex) + " has no vertex " +
                                                   std::to_string(vertexIndex));
}

MStatus MFnMesh::getFaceVertexColors(MColorArray& colors, MString const* colorSetName,
                                     MColor const* defaultUnsetColor) const
{
    colors.clear();
    MStatus status;
    Geometry* mesh = meshGeometry(&status);
    if (!mesh)
        return status;
    MeshGeometry::ColorSet const* set = chosenSet(*mesh, colorSetName);
    if (!set)
        return MStatus(MStatus::kInvalidParameter, "The mesh has no such colour set");
    // The flag, not the stored value, decides. Unassigned entries take the caller's default if
    // there is one, else kUnset.
    for (std::size_t i = 0; i < set->colors.size(); ++i)
        colors.append(set->assigned[i] ? set->colors[i] : defaultUnsetColor ? *defaultUnsetColor : kUnset);
    return MStatus::kSuccess;
}
