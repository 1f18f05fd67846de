/*
 * Maps an Ogawa file into memory and hands out its groups and data blocks by 64-bit words, whose
 * top bit tells data from group. The constructor checks the header and loads the root word, from
 * which callers descend with readGroup() and readData(). Data is returned as views into the
 * mapping, and copy() moves their bytes out. The mapping and the descriptor stay open until
 * destruction.
 */
#include "alembic/ogawa/IStreams.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Alembic {
namespace Ogawa {
namespace {

const char kReadFailed[] = "Ogawa IStreams::read failed.";

std::string baseName(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Alembic's other back end stores archives as HDF5 files, whose signature
// sits at offset 0 or, after a user block, at 512, 1024, 2048 and so on.
bool isHdf5(const uint8_t* map, uint64_t size)
{
    static const uint8_t kSignature[8] = {0x89, 'H', 'D', 'F', '\r', '\n', 0x1a, '\n'};
    // Tries offsets 0, 512, 1024 and so on; the bound keeps all eight compared bytes inside the
    // mapping, so a 16-byte file is tested at 0 only.
    for (uint64_t at = 0; at + 8 <= size; at = at == 0 ? 512 : at * 2)
        if (std::memcmp(map + at, kSignature, 8) == 0)
            return true;
    return false;
}

}  // namespace

IStreams::IStreams(const std::string& fileName) : m_fileName(fileName)
{
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        Util::throwException("Could not open as Ogawa file: " + fileName + " (" +
                             std::strerror(errno) + ")");
    struct stat st;
    // Sixteen bytes cover the 8-byte header and the root word behind it, so the fixed-position
    // reads below stay inside the mapping.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 16)
    {
        ::close(fd);
        Util::throwException("Could not open as Ogawa file: " + baseName(fileName));
    }
    m_size = uint64_t(st.st_size);
    void* map = ::mmap(nullptr, size_t(m_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (map == MAP_FAILED)
    {
        ::close(fd);
        Util::throwException("Could not open as Ogawa file: " + fileName + " (" +
                             std::strerror(errno) + ")");
    }
    m_fd = fd;
    m_map = static_cast<const uint8_t*>(map);

    static const uint8_t kMagic[5] = {'O', 'g', 'a', 'w', 'a'};
    if (std::memcmp(m_map, kMagic, 5) != 0 || m_map[6] != 0 || m_map[7] != 1)
    {
        // Must run before the unmapping, as it reads the mapped bytes. The destructor does not run
        // when a constructor throws, so each failing branch releases the mapping and descriptor
        // itself.
        const bool hdf5 = isHdf5(m_map, m_size);
        ::munmap(const_cast<uint8_t*>(m_map), size_t(m_size));
        m_map = nullptr;
        ::close(m_fd);
        if (hdf5)
            Util::throwException("Could not open as Ogawa file: " + baseName(fileName) +
                                 " uses the HDF5 back end; only Ogawa archives are read "
                                 "(convert it, for example with abcconvert -toOgawa)");
        Util::throwException("Could not open as Ogawa file: " + baseName(fileName));
    }
    if (m_map[5] != 0xff)
    {
        ::munmap(const_cast<uint8_t*>(m_map), size_t(m_size));
        m_map = nullptr;
        ::close(m_fd);
        Util::throwException("Ogawa file not cleanly closed while being written: " +
                             baseName(fileName));
    }
    m_root = readWord(8);
}

IStreams::~IStreams()
{
    if (m_map)
        ::munmap(const_cast<uint8_t*>(m_map), size_t(m_size));
    if (m_fd >= 0)
        ::close(m_fd);
}

void IStreams::copy(const uint8_t* from, uint64_t size, void* dest) const
{
    // Subtracting only after the start is known to lie within the file keeps a huge size from
    // wrapping around and passing.
    if (from < m_map || uint64_t(from - m_map) > m_size || size > m_size - uint64_t(from - m_map))
        Util::throwException(kReadFailed);
    constexpr uint64_t kDirectRead = uint64_t(1) << 20;
    uint8_t* out = static_cast<uint8_t*>(dest);
    uint64_t offset = uint64_t(from - m_map);
    if (size >= kDirectRead)
    {
        while (size > 0)
        {
            const ssize_t n = ::pread(m_fd, out, size_t(size), off_t(offset));
            if (n < 0 && errno == EINTR)
                continue;
            // On an error or early end of file, the memcpy below supplies the rest. If 2 of 3 MiB
            // were read, out, offset and size already point at the last one.
            if (n <= 0)
                break;  // finish from the mapping
            out += n;
            offset += uint64_t(n);
            size -= uint64_t(n);
        }
    }
    if (size > 0)
        std::memcpy(out, m_map + offset, size_t(size));
}

uint64_t IStreams::readWord(uint64_t offset) const
{
    if (offset > m_size || m_size - offset < 8)
        Util::throwException(kReadFailed);
    uint64_t w;
    // The offset need not be a multiple of eight, so the word is copied out rather than read
    // through a cast pointer.
    std::memcpy(&w, m_map + offset, 8);
    return w;
}

std::vector<uint64_t> IStreams::readGroup(uint64_t word) const
{
    if (isDataWord(word))
        Util::throwException("Invalid Alembic file: a data block where a group was expected");
    // Tested ahead of the header check, which would otherwise reject the empty group's word 0.
    if (word == kEmptyGroup)
        return {};
    if (word <= 8)
        Util::throwException("Invalid Alembic file: group offset inside the header");
    const uint64_t count = readWord(word);
    // As the format's own readers do, a zero or absurd count means no children.
    if (count == 0 || count > m_size / 8)
        return {};
    // readWord() has shown that word + 8 fits, so the subtraction cannot wrap. In a 100-byte file,
    // a group at 40 has room for (100 - 40 - 8) / 8 = 6 children; a count of 7 throws, while 13
    // exceeds 100 / 8 and already gave none.
    if ((m_size - word - 8) / 8 < count)
        Util::throwException(kReadFailed);
    std::vector<uint64_t> children(static_cast<size_t>(count));
    std::memcpy(children.data(), m_map + word + 8, size_t(count) * 8);
    return children;
}

DataView IStreams::readData(uint64_t word) const
{
    if (!isDataWord(word))
        Util::throwException("Invalid Alembic file: a group where a data block was expected");
    const uint64_t offset = wordOffset(word);
    if (offset == 0)
        return {};
    const uint64_t size = readWord(offset);
    if (size > m_size - offset - 8)
        Util::throwException("Ogawa IData illegal size.");
    DataView v;
    // The payload follows its 8-byte size. The view owns nothing and is valid only while this
    // object lives.
    v.data = m_map + offset + 8;
    v.size = size;
    return v;
}

}  // namespace Ogawa
}  // namespace Alembic
