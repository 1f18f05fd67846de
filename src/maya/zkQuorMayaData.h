// The host data type that carries a live graph through the dependency graph
// and into scene files (as the base64 text of its description).
#pragma once

#include <memory>

#include <maya/MPxData.h>
#include <maya/MString.h>
#include <maya/MTypeId.h>

class zkQuorGraph;

class zkQuorMayaData : public MPxData
{
public:
    zkQuorMayaData() = default;
    ~zkQuorMayaData() override;

    MStatus readASCII(MArgList const& argList, unsigned int& lastElement) override;
    MStatus readBinary(std::istream& in, unsigned int length) override;
    MStatus writeASCII(std::ostream& out) override;
    MStatus writeBinary(std::ostream& out) override;
    void copy(MPxData const& other) override;
    MTypeId typeId() const override;
    MString name() const override;

    static void* creator();

    void setGraph(std::shared_ptr<zkQuorGraph> graph);
    std::shared_ptr<zkQuorGraph> getGraph() const;
    // Whether the graph was read from text (setAttr, a scene file) rather
    // than handed over by a node: a node takes such a graph in place of the
    // one it held.
    bool readFromText() const { return m_readFromText; }

    static MTypeId const id;
    static MString const typeName;

private:
    // Decodes the text into a new graph and takes it; a damaged text leaves
    // the held graph as it was.
    MStatus readText(std::string const& text);

    std::shared_ptr<zkQuorGraph> m_graph;
    bool m_readFromText = false;
};
