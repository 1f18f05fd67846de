/*
 * Gives the archive tests their fixture and scratch paths, raw byte access to files, and a text
 * form of an archive by which two files can be compared. CanonicalTree reads the file's bytes
 * itself instead of calling the archive library, so it can check what that library wrote. Its
 * str() first fills the metadata table, then walks down from the root object through child objects
 * and compound properties, following 64-bit words that are file offsets. The walk does no checks
 * of its own on offsets and sizes, so it must be given a complete archive.
 */
#pragma once
// Helpers shared by the archive library tests: fixture paths, temporary
// files, and an independent walk over the blocks of an Ogawa file.

#include "alembic/AbcGeom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace abctest {

inline std::string fixture(const std::string& name)
{
    return std::string(QUOR_SHARED_DIR) + "/fixtures/alembic/" + name;
}

// GTEST_SKIP returns from the function it stands in, so this has to be expanded directly in a test
// body or in SetUp, not in a helper. The do/while makes it a single statement that takes a
// semicolon.
#define SKIP_WITHOUT_FIXTURES()                                                  \
    do                                                                           \
    {                                                                            \
        if (!QUOR_HAVE_SHARED)                                                   \
            GTEST_SKIP() << "shared fixtures are not available";                 \
    } while (0)

// The temporary folder of this test run (removed when the run ends).
inline std::filesystem::path tempRoot()
{
    // The process id keeps test runs that go on at the same time out of each other's folders.
    return std::filesystem::temp_directory_path() / ("quor_alembic_" + std::to_string(::getpid()));
}

// A fresh path in a per-test temporary folder.
inline std::string tempPath(const std::string& name)
{
    // There is a current test only while one is running, so this must not be called from static
    // initialisers or a global environment.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Parameterised tests have slashes in their suite and test names, which turn into nested
    // folders; create_directories makes all the levels.
    std::filesystem::path dir =
        tempRoot() / (std::string(info->test_suite_name()) + "_" + info->name());
    std::filesystem::create_directories(dir);
    return (dir / name).string();
}

inline std::vector<uint8_t> readBytes(const std::string& path)
{
    // A file that cannot be opened gives an empty vector, not an error.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline uint64_t wordAt(const std::vector<uint8_t>& d, uint64_t off)
{
    // Copied with memcpy because offsets need not be aligned. The bytes are taken in host order,
    // and off + 8 must lie within the data.
    uint64_t w = 0;
    std::memcpy(&w, d.data() + off, 8);
    return w;
}

// The content of a well-formed archive as text, independent of block order
// and of the numbering of the metadata table: every data block in its place
// in the object and property structure, header records with their metadata
// indices replaced by the metadata they stand for.
class CanonicalTree
{
public:
    explicit CanonicalTree(const std::string& path) : m_d(readBytes(path)) {}

    std::string str()
    {
        // The 8 bytes at offset 8 of the file hold the position of the root group. Of its
        // children, 2 is the top object, 3 the archive metadata and 5 the metadata table.
        const std::vector<uint64_t> root = group(wordAt(m_d, 8));
        const std::string table = data(root.at(5));
        // Each entry is a length byte followed by that many characters: the bytes 3, a, b, c give
        // "abc" and move i on by 4. The table has to be complete before object() runs, since
        // metaData() looks entries up in it.
        for (size_t i = 0; i < table.size();)
        {
            const size_t len = uint8_t(table[i]);
            m_table.push_back(table.substr(i + 1, len));
            i += 1 + len;
        }
        return "R(" + hex(data(root[0])) + " " + hex(data(root[1])) + " " + object(root[2]) + " " +
               data(root[3]) + " " + hex(data(root[4])) + ")";
    }

private:
    static std::string hex(const std::string& bytes)
    {
        static const char* digits = "0123456789abcdef";
        std::string s;
        for (unsigned char c : bytes)
        {
            s += digits[c >> 4];
            s += digits[c & 15];
        }
        return s;
    }
    std::string data(uint64_t word) const
    {
        // The top bit marks a word as pointing to a data block and is no part of the offset. A
        // word with nothing but that bit is an empty block. For 0x8000000000000040 the size is
        // read at 0x40 and the content from 0x48.
        const uint64_t off = word & ~(uint64_t(1) << 63);
        if (off == 0)
            return std::string();
        return std::string(reinterpret_cast<const char*>(m_d.data() + off + 8), size_t(wordAt(m_d, off)));
    }
    std::vector<uint64_t> group(uint64_t word) const
    {
        if (word == 0)
            return {};
        // A group is a count followed by that many 8-byte words. The top bit is not masked here,
        // so the word must refer to a group; 0 is the empty group.
        std::vector<uint64_t> out(size_t(wordAt(m_d, word)));
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = wordAt(m_d, word + 8 + 8 * i);
        return out;
    }
    std::string metaData(size_t index, const std::string& inlined) const
    {
        // 255 means the text stands in the header record itself and 0 means no metadata. Other
        // indices count from 1, so index 1 is m_table[0].
        if (index == 255)
            return inlined;
        return index == 0 ? std::string() : m_table.at(index - 1);
    }
    static uint64_t take(const std::string& s, size_t& pos, size_t n)
    {
        // Starting from zero lets fields of 1, 2 or 4 bytes fill the low end of the value on a
        // little-endian machine.
        uint64_t v = 0;
        std::memcpy(&v, s.data() + pos, n);
        pos += n;
        return v;
    }
    std::string object(uint64_t word)
    {
        const std::vector<uint64_t> ch = group(word);
        const std::string headers = data(ch.back());
        std::string out = "O(" + compound(ch.size() > 1 ? ch[0] : 0) + " ";
        std::string records;
        size_t pos = 0, k = 0;
        // The last 32 bytes of the header block are not a record; they are added as hex after the
        // loop. A block of exactly 32 bytes therefore means no children.
        while (pos + 32 < headers.size())
        {
            const size_t len = size_t(take(headers, pos, 4));
            const std::string name = headers.substr(pos, len);
            pos += len;
            const size_t mdIndex = size_t(take(headers, pos, 1));
            std::string inlined;
            if (mdIndex == 255)
            {
                const size_t mdLen = size_t(take(headers, pos, 4));
                inlined = headers.substr(pos, mdLen);
                pos += mdLen;
            }
            records += name + "|" + metaData(mdIndex, inlined) + ";";
            // Child 0 of the group is the object's property compound, so the first record belongs
            // to ch[1], hence the increment before use.
            out += object(ch.at(++k)) + " ";
        }
        return out + "H:" + records + hex(headers.substr(pos)) + ")";
    }
    std::string compound(uint64_t word)
    {
        const std::vector<uint64_t> ch = group(word);
        if (ch.empty())
            return "C()";
        const std::string headers = data(ch.back());
        std::string out = "C(", records;
        size_t pos = 0, i = 0;
        while (pos < headers.size())
        {
            const uint32_t info = uint32_t(take(headers, pos, 4));
            // Bits 2 and 3 give the width of the record's numbers: 0, 1 and 2 stand for 1, 2 and 4
            // bytes.
            const size_t field = size_t(1) << ((info >> 2) & 3);
            std::string fields;
            // The low two bits are 0 for a compound, which has no sample fields. Otherwise the
            // sample count comes first, then a pair of numbers if 0x200 is set, then the time
            // sampling index if 0x100 is set. Reading an absent field would shift the rest of the
            // block.
            if (info & 3)
            {
                fields += std::to_string(take(headers, pos, field));
                if (info & 0x200)
                    fields += "," + std::to_string(take(headers, pos, field)) + "," +
                              std::to_string(take(headers, pos, field));
                if (info & 0x100)
                    fields += ",ts" + std::to_string(take(headers, pos, field));
            }
            const size_t nameLen = size_t(take(headers, pos, field));
            const std::string name = headers.substr(pos, nameLen);
            pos += nameLen;
            const size_t mdIndex = (info >> 20) & 0xff;
            std::string inlined;
            if (mdIndex == 255)
            {
                // Here the length has the record's own field width, not the fixed 4 bytes of an
                // object header.
                const size_t mdLen = size_t(take(headers, pos, field));
                inlined = headers.substr(pos, mdLen);
                pos += mdLen;
            }
            char infoText[16];
            // The metadata index in bits 20 to 27 is blanked out, because equal archives may
            // number their tables differently; the text it stands for is written instead.
            std::snprintf(infoText, sizeof(infoText), "%08x", info & ~0x0ff00000u);
            records += std::string(infoText) + "," + fields + "," + name + "|" +
                       metaData(mdIndex, inlined) + ";";
            if ((info & 3) == 0)
                out += compound(ch.at(i)) + " ";
            else
            {
                out += "S(";
                for (uint64_t w : group(ch.at(i)))
                    out += hex(data(w)) + " ";
                out += ") ";
            }
            ++i;
        }
        return out + "H:" + records + ")";
    }

    std::vector<uint8_t> m_d;
    // Filled by str(); entry i belongs to metadata index i + 1.
    std::vector<std::string> m_table;
};

// Archive metadata as the fixtures carry it.
inline Alembic::Abc::MetaData fixtureMetaData(bool withInfo, const std::string& description = "",
                                              const std::string& fps = "")
{
    Alembic::Abc::MetaData md;
    md.set("_ai_AlembicVersion", "Alembic 1.8.12 (built Dec 17 2026 17:44:55)");
    if (withInfo)
    {
        md.set("_ai_Application", "abc-fixture-gen 1.0");
        md.set("_ai_DateWritten", "Mon Jan  6 12:00:00 2025");
    }
    // An empty argument leaves the key out altogether instead of storing an empty value.
    if (!description.empty())
        md.set("_ai_Description", description);
    if (!fps.empty())
        md.set("_ai_DCC_FPS", fps);
    return md;
}

}  // namespace abctest
