#pragma once

// Wavefront OBJ output of the meshes of a container.

#include <fstream>
#include <memory>
#include <string>

namespace ZK
{

class GeoContainer;

class GeoObjIO
{
public:
    // Writes every mesh of the container, in container order, as one group
    // ("g" and the object's name) of world-space positions, optional normals
    // ("vn", one per point) and texture coordinates ("vt", one per
    // face-vertex), and faces. Indices run on across groups. A mesh gets
    // normals or texture coordinates only when they are asked for and it
    // holds a complete set of them. Starts with "o " and objectName unless
    // the name is empty.
    //
    // Returns false, with a logged error, when the stream failed or a mesh
    // was left out because its topology is missing or malformed.
    static bool write(std::shared_ptr<GeoContainer> container, std::basic_ofstream<char>& out,
                      std::string objectName, bool writeTextureCoordinates, bool writeNormals);
    // The same into a file, written under a temporary name and moved into
    // place. A mesh left out is reported and the file holds the others (false
    // is still returned); when the file cannot be opened or written, or every
    // mesh was left out, an existing file stays as it was and false is
    // returned.
    static bool write(std::shared_ptr<GeoContainer> container, std::string const& path, std::string objectName,
                      bool writeTextureCoordinates, bool writeNormals);
};

} // namespace ZK
