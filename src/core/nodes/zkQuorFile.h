#pragma once

#include <memory>

#include "framework/zkQuorDeclaredNode.h"

// The source node that reads meshes and curves from an Alembic archive: it
// walks the archive depth-first, accumulates the transforms on the way and
// imports every polygon mesh and curves object whose leaf name matches a
// wildcard, at the archive time the evaluation's frame maps to. Meshes get
// normals when the archive has none and a triangle-mesh function set in the
// output's cache. It has no input and does all its work in pre.
class zkQuorFile : public zkQuorDeclaredNode<zkQuorFile>
{
public:
    static std::shared_ptr<ZK::QuorTypeFactory> factory;
    static ZK::NodeDeclaration const& declaration();

    zkQuorFile();
    ~zkQuorFile() override;

    bool pre() override;
};
