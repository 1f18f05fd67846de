#pragma once
// The parsed structure of an archive being read. Opening an archive parses
// and checks its whole object and property structure (every header block,
// every group's kind and size); sample data are read on demand, each read
// checked against the file.

#include "alembic/Abc/Foundation.h"
#include "alembic/ogawa/IStreams.h"

#include <map>

namespace Alembic {
namespace Abc {
namespace Impl {

struct ReadCompound;

struct ReadProperty
{
    PropertyHeader header;
    uint32_t timeSamplingIndex = 0;
    size_t numSamples = 0;
    size_t firstChanged = 0;
    size_t lastChanged = 0;
    bool scalarLike = false;
    std::vector<uint64_t> words;               // scalar and array: the group's children
    std::unique_ptr<ReadCompound> compound;    // compound: its properties

    bool isConstant() const { return firstChanged == 0; }
    size_t storedIndex(size_t logical) const;
};

struct ReadCompound
{
    std::vector<std::unique_ptr<ReadProperty>> properties;
    std::map<std::string, size_t> byName;
    const ReadProperty* find(const std::string& name) const;
};

struct ReadObject
{
    ObjectHeader header;
    ReadCompound properties;
    std::vector<std::unique_ptr<ReadObject>> children;
    std::map<std::string, size_t> byName;
    const ReadObject* parent = nullptr;
    // The object's group holds neither its properties nor its child list
    // (emptied, or a count the file cannot hold): nothing of it can be read.
    bool dataMissing = false;

    // Instances (objects that stand for another object of the archive):
    // the path their ".instanceSource" names, and the object it leads to,
    // null when it cannot be read (no such object, a loop, or the target
    // holds the instance itself).
    std::string instanceSource;
    const ReadObject* instanceTarget = nullptr;
    // What a parent lists for this child: its own name and path, and for a
    // resolved instance the metadata of its target.
    ObjectHeader shownHeader;
};

class ReadArchive
{
public:
    explicit ReadArchive(const std::string& fileName);

    const std::string& fileName() const { return m_streams.fileName(); }
    const ReadObject& top() const { return m_top; }
    const MetaData& metaData() const { return m_archiveMetaData; }
    int32_t archiveVersion() const { return m_archiveVersion; }
    int32_t libraryVersion() const { return m_libraryVersion; }
    const std::vector<TimeSamplingPtr>& timeSamplings() const { return m_timeSamplings; }
    const std::vector<index_t>& maxSamples() const { return m_maxSamples; }

    // Sample reads; `index` must be below the property's sample count.
    void readScalar(const ReadProperty& p, size_t index, void* into) const;
    ArraySample readArray(const ReadProperty& p, size_t index) const;
    Dimensions readDimensions(const ReadProperty& p, size_t index) const;
    ArraySampleKey readKey(const ReadProperty& p, size_t index) const;

private:
    void readRoot();
    void readTimeSamplings(uint64_t word);
    void readMetaDataTable(uint64_t word);
    std::string metaDataAt(size_t index) const;
    void readObject(ReadObject& obj, uint64_t groupWord, size_t depth);
    void resolveInstances(ReadObject& obj);
    const ReadObject* resolvePath(const std::string& path, std::vector<const ReadObject*>& open) const;
    const ReadObject* followInstance(const ReadObject& obj, std::vector<const ReadObject*>& open) const;
    void readCompound(ReadCompound& compound, uint64_t groupWord, const std::string& path,
                      size_t depth);
    void countNode();

    Ogawa::IStreams m_streams;
    ReadObject m_top;
    MetaData m_archiveMetaData;
    int32_t m_archiveVersion = -1;
    int32_t m_libraryVersion = 0;
    std::vector<TimeSamplingPtr> m_timeSamplings;
    std::vector<index_t> m_maxSamples;
    std::vector<std::string> m_metaDataTable;
    std::vector<uint64_t> m_openGroups;  // groups being parsed, to refuse cycles
    uint64_t m_nodes = 0;
};

}  // namespace Impl
}  // namespace Abc
}  // namespace Alembic
