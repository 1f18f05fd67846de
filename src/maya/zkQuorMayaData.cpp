#include "zkQuorMayaData.h"

#include <istream>
#include <ostream>
#include <string>

#include <maya/MArgList.h>

#include "graph/zkQuorGraph.h"
#include "zkQuorMayaUtils.h"

MTypeId const zkQuorMayaData::id(0x1158C6);
MString const zkQuorMayaData::typeName("zkQuorMayaData");

zkQuorMayaData::~zkQuorMayaData() = default;

void* zkQuorMayaData::creator()
{
    return new zkQuorMayaData;
}

void zkQuorMayaData::setGraph(std::shared_ptr<zkQuorGraph> graph)
{
    m_graph = std::move(graph);
    m_readFromText = false;
}

std::shared_ptr<zkQuorGraph> zkQuorMayaData::getGraph() const
{
    return m_graph;
}

MTypeId zkQuorMayaData::typeId() const
{
    return id;
}

MString zkQuorMayaData::name() const
{
    return typeName;
}

MStatus zkQuorMayaData::readText(std::string const& text)
{
    // A stored description that does not decode or parse would otherwise be
    // taken as an empty graph, and the next save would make the loss
    // permanent: keep the held graph and report the damage instead.
    // A description that parses but that a cache reader would refuse (an ID
    // given to several elements, a reference that is no ID) is refused here
    // too, before anything can write it into a cache.
    auto graph = std::make_shared<zkQuorGraph>();
    if (!graph->decode64(text))
    {
        ZK::QuorMayaUtils::logError("zkQuorMayaData: the stored graph description is damaged and was not read");
        return MStatus::kFailure;
    }
    std::string const fault = zkQuorGraph::storedGraphFault(*graph, "the stored graph data");
    if (!fault.empty())
    {
        ZK::QuorMayaUtils::logError("zkQuorMayaData: " + fault);
        return MStatus::kFailure;
    }
    graph->upgradeVersion();
    m_graph = graph;
    m_readFromText = true;
    return MStatus::kSuccess;
}

MStatus zkQuorMayaData::readBinary(std::istream& in, unsigned int length)
{
    if (length == 0)
        return MStatus::kFailure;
    std::string text(length, '\0');
    in.read(&text[0], static_cast<std::streamsize>(length));
    if (in.fail() || in.bad())
        return MStatus::kFailure;
    return readText(text);
}

MStatus zkQuorMayaData::readASCII(MArgList const& argList, unsigned int& lastElement)
{
    if (argList.length() == 0)
        return MStatus::kSuccess;
    MStatus status;
    MString const text = argList.asString(lastElement, &status);
    if (!status)
        return MStatus::kSuccess;
    return readText(text.str());
}

MStatus zkQuorMayaData::writeBinary(std::ostream& out)
{
    if (!m_graph)
        return MStatus::kSuccess;
    std::string const text = m_graph->encode64();
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    return out.fail() || out.bad() ? MStatus::kFailure : MStatus::kSuccess;
}

MStatus zkQuorMayaData::writeASCII(std::ostream& out)
{
    if (m_graph)
        out << '"' << m_graph->encode64() << '"';
    return MStatus::kSuccess;
}

void zkQuorMayaData::copy(MPxData const& other)
{
    if (other.typeId() != id)
        return;
    auto const& source = static_cast<zkQuorMayaData const&>(other);
    // A graph read from text is still nobody's: each copy gets its own, so
    // that two nodes given copies (a duplicate) never take the same graph.
    m_graph = source.m_readFromText && source.m_graph ? source.m_graph->copy() : source.m_graph;
    m_readFromText = source.m_readFromText;
}
