/*
 * Serialises an Ogawa archive front to back through one memory buffer, handing back for each block
 * a word that a parent group can store. Blocks refer to each other by file offset, so children are
 * written before their group and the root group comes last. Appends share the buffer and a logical
 * position that runs ahead of what is on disk. Only finish() goes back into written bytes, to
 * patch the header, and it then closes the descriptor; a closed descriptor marks the stream as
 * done.
 */
#include "alembic/ogawa/OStream.h"

#include "foundation/zkFileReplace.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Alembic {
namespace Ogawa {
namespace {

constexpr size_t kBufferSize = size_t(4) << 20;

std::string systemError(const std::string& what, const std::string& file)
{
    return what + " " + file + ": " + std::strerror(errno);
}

}  // namespace

OStream::OStream(const std::string& fileName) : m_fileName(fileName)
{
    if (fileName.empty())
        Util::throwException("Cannot create an Ogawa file without a name");
    if (ZK::FileReplace::writesInPlace(fileName))
    {
        // A device or a pipe is written as it is, never replaced.
        m_tempName = ZK::FileReplace::temporaryFor(fileName);
        m_fd = ::open(m_tempName.c_str(), O_WRONLY | O_CLOEXEC);
    }
    // Only a name that is already taken leads to another try, at most 100 in all. Any other
    // failure stores the name, which ends the loop with errno still describing that open.
    for (int attempt = 0; attempt < 100 && m_fd < 0 && m_tempName.empty(); ++attempt)
    {
        std::string const name = ZK::FileReplace::temporaryFor(fileName);
        m_fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd >= 0 || errno != EEXIST)
            m_tempName = name;
    }
    if (m_fd < 0)
        Util::throwException(systemError("Could not create Ogawa file", fileName));
    m_buffer.reserve(kBufferSize);
    // Header: magic, not frozen, version 1 (big-endian), root offset unknown.
    static const uint8_t header[16] = {'O', 'g', 'a', 'w', 'a', 0x00, 0x00, 0x01,
                                       0, 0, 0, 0, 0, 0, 0, 0};
    // Going through append moves m_pos to 16, so the first block starts at offset 16.
    append(header, sizeof(header));
}

OStream::~OStream() { abandon(); }

// Does nothing once the descriptor is -1, so it may be called repeatedly and the destructor has no
// effect after a completed finish().
void OStream::abandon()
{
    if (m_fd >= 0)
    {
        ::close(m_fd);
        m_fd = -1;
        ZK::FileReplace::discard(m_tempName);
    }
}

void OStream::writeAll(const void* data, size_t size)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    while (size > 0)
    {
        const ssize_t n = ::write(m_fd, p, size);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            Util::throwException(systemError("Could not write Ogawa file", m_fileName));
        }
        // A write may take only part of the data; the loop resumes behind the bytes accepted.
        p += n;
        size -= size_t(n);
    }
}

void OStream::flushBuffer()
{
    if (!m_buffer.empty())
    {
        writeAll(m_buffer.data(), m_buffer.size());
        m_buffer.clear();
    }
}

void OStream::append(const void* data, size_t size)
{
    if (m_fd < 0)
        Util::throwException("Ogawa file " + m_fileName + " is already closed");
    if (size >= kBufferSize)
    {
        // Bytes already buffered belong before this block, so they must reach the file first.
        flushBuffer();
        writeAll(data, size);
    }
    else
    {
        // With 4194300 bytes buffered, 8 more would make 4194308, above 4194304: the buffer is
        // flushed and then holds just the 8. An exact fit stays buffered.
        if (m_buffer.size() + size > kBufferSize)
            flushBuffer();
        const uint8_t* p = static_cast<const uint8_t*>(data);
        m_buffer.insert(m_buffer.end(), p, p + size);
    }
    m_pos += size;
}

uint64_t OStream::writeData(const void* data, size_t size)
{
    return writeData(nullptr, 0, data, size);
}

uint64_t OStream::writeData(const void* head, size_t headSize, const void* data, size_t size)
{
    const uint64_t total = uint64_t(headSize) + uint64_t(size);
    if (total == 0)
        return kEmptyData;
    // Taken before the size field is appended, so the word points at that field. A 16-byte head
    // with 100 bytes of data at offset 16 stores 116 and puts the next block at 140.
    const uint64_t offset = m_pos;
    append(&total, 8);
    if (headSize)
        append(head, headSize);
    if (size)
        append(data, size);
    return offset | kDataBit;
}

uint64_t OStream::writeGroup(const std::vector<uint64_t>& children)
{
    if (children.empty())
        return kEmptyGroup;
    const uint64_t offset = m_pos;
    const uint64_t count = children.size();
    append(&count, 8);
    append(children.data(), children.size() * 8);
    return offset;
}

void OStream::writeAt(uint64_t offset, const void* data, size_t size)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    while (size > 0)
    {
        const ssize_t n = ::pwrite(m_fd, p, size, off_t(offset));
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            Util::throwException(systemError("Could not write Ogawa file", m_fileName));
        }
        p += n;
        offset += uint64_t(n);
        size -= size_t(n);
    }
}

void OStream::finish(uint64_t rootGroup)
{
    // The header may still be in the buffer; flushed after the patches, it would overwrite them
    // with zeros.
    flushBuffer();
    writeAt(8, &rootGroup, 8);
    const uint8_t frozen = 0xff;
    writeAt(5, &frozen, 1);
    if (::close(m_fd) != 0)
    {
        m_fd = -1;
        ZK::FileReplace::discard(m_tempName);
        Util::throwException(systemError("Could not write Ogawa file", m_fileName));
    }
    m_fd = -1;
    // Synced, renamed over the target and the folder synced: a crash leaves
    // the old archive or the new one.
    std::string problem;
    if (!ZK::FileReplace::commit(m_tempName, m_fileName, problem))
        Util::throwException("Could not write Ogawa file " + m_fileName + ": " + problem);
}

}  // namespace Ogawa
}  // namespace Alembic
