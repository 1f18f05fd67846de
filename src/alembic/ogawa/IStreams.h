#pragma once
// Read access to an Ogawa container: the file mapped into memory, and
// bounds-checked access to its groups and data blocks. Every offset and size
// taken from the file is checked against the file size; a violation throws
// Util::Exception.

#include "alembic/Util.h"

namespace Alembic {
namespace Ogawa {

constexpr uint64_t kDataBit = 0x8000000000000000ULL;
constexpr uint64_t kEmptyGroup = 0;
constexpr uint64_t kEmptyData = kDataBit;

inline bool isDataWord(uint64_t w) { return (w & kDataBit) != 0; }
inline uint64_t wordOffset(uint64_t w) { return w & ~kDataBit; }

// A data block's payload, pointing into the mapped file.
struct DataView
{
    const uint8_t* data = nullptr;
    uint64_t size = 0;
};

class IStreams
{
public:
    // Maps the file and checks its header (magic, version, frozen flag).
    explicit IStreams(const std::string& fileName);
    ~IStreams();
    IStreams(const IStreams&) = delete;
    IStreams& operator=(const IStreams&) = delete;

    uint64_t size() const { return m_size; }
    const std::string& fileName() const { return m_fileName; }
    // Offset of the root group, as the header gives it.
    uint64_t rootOffset() const { return m_root; }

    // The child words of the group a word refers to. The empty group gives
    // no children; a data word where a group is expected throws.
    std::vector<uint64_t> readGroup(uint64_t word) const;
    // The payload of the data block a word refers to. The empty data word
    // gives an empty view; a group word where data is expected throws.
    DataView readData(uint64_t word) const;
    // Copies bytes of a view into `dest`; large copies are read from the
    // file directly, which spares touching the mapping page by page.
    void copy(const uint8_t* from, uint64_t size, void* dest) const;

private:
    uint64_t readWord(uint64_t offset) const;

    std::string m_fileName;
    const uint8_t* m_map = nullptr;
    int m_fd = -1;
    uint64_t m_size = 0;
    uint64_t m_root = 0;
};

}  // namespace Ogawa
}  // namespace Alembic
