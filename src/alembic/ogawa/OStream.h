#pragma once
// Write access to an Ogawa container. Blocks are appended back to back. The
// file is written under a temporary name in the target's directory and only
// renamed over the target by finish(), after the root offset and, last of
// all, the frozen flag have been written; a stream destroyed without
// finish() removes its temporary file and leaves any existing target alone.

#include "alembic/ogawa/IStreams.h"

namespace Alembic {
namespace Ogawa {

class OStream
{
public:
    explicit OStream(const std::string& fileName);
    ~OStream();
    OStream(const OStream&) = delete;
    OStream& operator=(const OStream&) = delete;

    // Appends a data block made of the given pieces; returns its word. An
    // empty payload is the empty data word and writes nothing.
    uint64_t writeData(const void* data, size_t size);
    uint64_t writeData(const void* head, size_t headSize, const void* data, size_t size);
    // Appends a group; an empty one is the empty group word and writes nothing.
    uint64_t writeGroup(const std::vector<uint64_t>& children);

    // Completes the file with the given root group and moves it into place.
    void finish(uint64_t rootGroup);
    // Drops the temporary file.
    void abandon();

    const std::string& fileName() const { return m_fileName; }

private:
    void append(const void* data, size_t size);
    void flushBuffer();
    void writeAt(uint64_t offset, const void* data, size_t size);
    void writeAll(const void* data, size_t size);

    std::string m_fileName;
    std::string m_tempName;
    int m_fd = -1;
    uint64_t m_pos = 0;  // logical end of the file, buffer included
    std::vector<uint8_t> m_buffer;
};

}  // namespace Ogawa
}  // namespace Alembic
