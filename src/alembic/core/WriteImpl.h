#pragma once
// The state of an archive being written. Sample data are written to the file
// as soon as they are set (de-duplicated across the archive by their keys);
// the groups and headers of the object and property tree are written when
// the archive is closed.

#include "alembic/Abc/Foundation.h"
#include "alembic/ogawa/OStream.h"

#include <functional>
#include <map>
#include <unordered_map>

namespace Alembic {
namespace Abc {
namespace Impl {

class WriteArchive;

struct WriteProperty
{
    std::string name;
    PropertyType type = kCompoundProperty;
    MetaData metaData;
    DataType dataType;
    uint32_t timeSamplingIndex = 0;

    // Samples (scalar and array).
    size_t numSamples = 0;
    size_t firstChanged = 0;
    size_t lastChanged = 0;
    std::vector<uint64_t> words;
    uint64_t lastDataWord = 0;
    uint64_t lastSize = 0;
    Digest lastKey;
    Digest lastDigest;
    Dimensions lastDims;
    Digest runningHash;
    bool allOneElement = true;
    bool homogeneous = true;

    // Compound.
    std::vector<std::shared_ptr<WriteProperty>> children;
    std::map<std::string, size_t> byName;

    std::shared_ptr<WriteProperty> find(const std::string& childName) const;
};

struct WriteObject
{
    std::string name;
    std::string fullName;
    MetaData metaData;
    std::shared_ptr<WriteProperty> properties = std::make_shared<WriteProperty>();
    std::vector<std::shared_ptr<WriteObject>> children;
    std::map<std::string, size_t> byName;
};

class WriteArchive
{
public:
    WriteArchive(const std::string& fileName, const MetaData& metaData);
    // Completes the file unless it was closed, or unless the archive dies
    // while an exception unwinds the stack (then the temporary file is
    // dropped and an existing file of that name stays as it was).
    ~WriteArchive();

    const std::string& fileName() const { return m_stream.fileName(); }
    const std::shared_ptr<WriteObject>& top() const { return m_top; }
    bool closed() const { return m_closed; }
    void close();

    uint32_t addTimeSampling(const TimeSampling& ts);
    TimeSamplingPtr timeSampling(uint32_t index) const;
    uint32_t numTimeSamplings() const { return uint32_t(m_timeSamplings.size()); }

    std::shared_ptr<WriteObject> addObject(WriteObject& parent, const std::string& name,
                                           const MetaData& md);
    std::shared_ptr<WriteProperty> addProperty(WriteProperty& parent, const std::string& name,
                                               PropertyType type, const MetaData& md,
                                               const DataType& dt, uint32_t tsIndex);

    void setScalarSample(WriteProperty& p, const void* values);
    void setArraySample(WriteProperty& p, const ArraySample& sample);
    void setFromPrevious(WriteProperty& p);
    void setTimeSampling(WriteProperty& p, uint32_t index);
    // Called once when the archive completes, before its structure is written.
    void addCloseHook(std::function<void()> hook);

private:
    struct BlockKey
    {
        uint64_t size;
        int kind;
        Digest key;
        bool operator==(const BlockKey& o) const
        {
            return size == o.size && kind == o.kind && key == o.key;
        }
    };
    struct BlockKeyHash
    {
        size_t operator()(const BlockKey& k) const { return size_t(k.key.words[0] ^ k.size); }
    };
    struct Written
    {
        uint64_t word;
        Digest hash;
    };

    void checkOpen() const;
    void checkSampleCount(const WriteProperty& p) const;
    void store(WriteProperty& p, const uint8_t* payload, uint64_t size, const Digest& key,
               const Dimensions* dims);
    uint64_t writeDims(const WriteProperty& p, const Dimensions& dims);
    uint8_t metaDataIndex(const std::string& serialized);
    Written writeProperty(const WriteProperty& p, std::string& headerRecord);
    Written writeObject(const WriteObject& o, std::string& record);
    void finish();

    Ogawa::OStream m_stream;
    MetaData m_metaData;
    std::shared_ptr<WriteObject> m_top;
    std::vector<TimeSamplingPtr> m_timeSamplings;
    std::vector<index_t> m_maxSamples;
    std::map<std::string, uint8_t> m_metaDataIndex;
    std::vector<std::string> m_metaDataTable;
    std::unordered_map<BlockKey, uint64_t, BlockKeyHash> m_blocks;
    std::vector<std::function<void()>> m_closeHooks;
    bool m_closed = false;
    int m_uncaught = 0;
};

// The bytes the format stores for a sample's values: the values themselves,
// or for strings each value followed by a terminator. Throws for strings
// holding a zero character.
std::string stringPayload(const DataType& dt, const void* values, size_t numValues);

}  // namespace Impl
}  // namespace Abc
}  // namespace Alembic
