// Scene files: the scene saved in an ASCII or a binary form and opened again,
// as the host's "file" command does. Both forms hold the same records, in
// this order: the plug-ins the scene needs, the current time, every node
// (type, name, parent, uuid), the attributes added to nodes, the stored plug
// values, the points of curves, the members of sets and the connections.
// Values of plug-in data types go through the type's own writeASCII/readASCII
// or writeBinary/readBinary, and a plug-in node's shouldSave decides which of
// its plugs are written. Counts and indices read from a file are checked
// against what the file still holds before anything is made of them.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <set>
#include <sstream>

#include <maya/MArgList.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MSceneMessage.h>

#include <quorhost/QuorHostControl.h>

#include "QuorHostScene.h"

namespace QuorHost
{

namespace
{

// Written without its terminating null, so the file starts with exactly sizeof kBinaryMagic - 1
// bytes. openScene compares those bytes to choose the form, and BinaryReader starts reading right
// after them. A file that begins with neither this text nor the ASCII header is refused.
char const kBinaryMagic[] = "QuorHostBinaryScene 1\n";
// Also compared without its terminating null. Unlike the binary magic it is not stepped over:
// openScene hands it to splitStatements together with the statements that follow.
char const kAsciiHeader[] = "//QuorHost ASCII scene 1\n";

// ---------------------------------------------------------------------------
// The two forms behind one interface: a record is a keyword and its fields.

class Writer
{
public:
    virtual ~Writer() = default;
    // Starts a record. The fields that follow carry no names or tags, so the calls made between
    // begin and end must have the same kinds and order as the matching read function expects.
    virtual void begin(char const* keyword) = 0;
    virtual void text(std::string const& value) = 0;
    virtual void number(double value) = 0;
    virtual void integer(long long value) = 0;
    // Must be the last field of a record, because the ASCII reader gives the data whatever words
    // are left in the statement.
    virtual MStatus userData(MPxData& data) = 0;
    virtual void end() = 0;
};

// The reading side mirrors Writer call for call. The binary form stores no field types, so reading
// an integer where a text was written would shift whatever comes after it. A false result means
// the field could not be read, and the value passed in may then be partly changed.
class Reader
{
public:
    virtual ~Reader() = default;
    // The next record's keyword; false at the end of the file or when the
    // keyword cannot be read (atEnd tells the two apart).
    virtual bool next(std::string& keyword) = 0;
    // Meaningful after next() has returned false. An AsciiReader on which next() was not yet
    // called also answers true, since its m_statement starts at the largest size_t.
    virtual bool atEnd() const = 0;
    // Where the reader stands, for messages: empty when the record number says it.
    virtual std::string where() const = 0;
    virtual bool text(std::string& value) = 0;
    virtual bool number(double& value) = 0;
    virtual bool integer(long long& value) = 0;
    // A count of items of at least itemSize bytes (binary) or itemWords words
    // (ASCII) each, refused when the rest of the record cannot hold them.
    virtual bool count(std::size_t& value, std::size_t itemSize, std::size_t itemWords) = 0;
    virtual MStatus userData(MPxData& data) = 0;
    // The record was read to its end.
    virtual bool finished() = 0;
};

class AsciiWriter : public Writer
{
public:
    explicit AsciiWriter(std::ostream& out) : m_out(out) { m_out << kAsciiHeader; }
    void begin(char const* keyword) override { m_out << keyword; }
    // Quoted even when empty, so that a missing parent name still occupies a field of its own.
    // Quotes, backslashes, newlines and tabs are escaped: a"b is written as "a\"b".
    void text(std::string const& value) override
    {
        m_out << " \"";
        for (char const c : value)
        {
            if (c == '"' || c == '\\')
                m_out << '\\' << c;
            else if (c == '\n')
                m_out << "\\n";
            else if (c == '\t')
                m_out << "\\t";
            else
                m_out << c;
        }
        m_out << '"';
    }
    void number(double value) override
    {
        // Seventeen significant digits are enough to read the same double back, so 0.1 is written
        // as 0.10000000000000001. The longest result, such as a negative number with a three-digit
        // exponent, takes 24 characters plus the leading space and the null, well within the 40.
        char buffer[40];
        std::snprintf(buffer, sizeof buffer, " %.17g", value);
        m_out << buffer;
    }
    void integer(long long value) override { m_out << ' ' << value; }
    MStatus userData(MPxData& data) override
    {
        // The type writes straight into the statement after a separating space. No length is
        // noted, which is why its words run to the end of the statement when they are read.
        m_out << ' ';
        return data.writeASCII(m_out);
    }
    void end() override { m_out << ";\n"; }

private:
    std::ostream& m_out;
};

class BinaryWriter : public Writer
{
public:
    explicit BinaryWriter(std::ostream& out) : m_out(out) { m_out.write(kBinaryMagic, sizeof kBinaryMagic - 1); }
    void begin(char const* keyword) override { text(keyword); }
    // An eight-byte length and then the raw bytes, with nothing escaped: "mesh" takes 8 + 4 = 12
    // bytes. BinaryReader::text checks that length against the rest of the file before it copies
    // anything.
    void text(std::string const& value) override
    {
        growTo(value.size());
        m_out.write(value.data(), static_cast<std::streamsize>(value.size()));
    }
    // The eight bytes of the double as they lie in memory, so no digits are lost and the byte
    // order is that of the machine.
    void number(double value) override { m_out.write(reinterpret_cast<char const*>(&value), sizeof value); }
    void integer(long long value) override
    {
        // Fixed at 64 bits so that the field has the same width whatever the platform's long long
        // is. The sizes given to Reader::count rely on these eight bytes.
        std::int64_t const v = value;
        m_out.write(reinterpret_cast<char const*>(&v), sizeof v);
    }
    MStatus userData(MPxData& data) override
    {
        // The type writes into a buffer first, because the length has to stand in front of the
        // bytes. The bytes are put out even when the type reports a failure; the status then
        // travels through writeValue and writeScene to saveScene, which discards the whole output.
        std::ostringstream bytes;
        MStatus const status = data.writeBinary(bytes);
        text(bytes.str());
        return status;
    }
    // Nothing marks the end: a binary record stops where its last field stops and the next keyword
    // follows at once. BinaryReader::finished therefore has nothing to test.
    void end() override {}

private:
    // Writes the length that precedes a text as an unsigned 64-bit number; it does not resize or
    // reserve anything.
    void growTo(std::size_t size)
    {
        std::uint64_t const v = size;
        m_out.write(reinterpret_cast<char const*>(&v), sizeof v);
    }
    std::ostream& m_out;
};

class AsciiReader : public Reader
{
public:
    explicit AsciiReader(std::vector<std::vector<std::string>> statements) : m_statements(std::move(statements)) {}
    bool next(std::string& keyword) override
    {
        // The first call wraps m_statement from the largest size_t to 0, which unsigned arithmetic
        // defines. A statement without words makes take fail while atEnd is still false, and
        // readScene reports that as damage rather than as the end.
        ++m_statement;
        m_word = 0;
        if (m_statement >= m_statements.size())
            return false;
        return take(keyword);
    }
    bool atEnd() const override { return m_statement >= m_statements.size(); }
    std::string where() const override { return std::string(); }
    bool text(std::string& value) override { return take(value); }
    bool number(double& value) override
    {
        std::string word;
        if (!take(word))
            return false;
        char* end = nullptr;
        value = std::strtod(word.c_str(), &end);
        // The whole word must be a number: "1.5x" stops at the x and is refused. The test for an
        // empty word is needed because strtod would also leave end at the null there and the word
        // would pass as 0.
        return !word.empty() && *end == '\0';
    }
    bool integer(long long& value) override
    {
        std::string word;
        if (!take(word))
            return false;
        char* end = nullptr;
        value = std::strtoll(word.c_str(), &end, 10);
        return !word.empty() && *end == '\0';
    }
    bool count(std::size_t& value, std::size_t, std::size_t itemWords) override
    {
        // The count itself is consumed first, so restWords covers what follows it. With 4 words to
        // a point and 11 words left, 11 / 4 = 2, and a count of 3 is refused. Dividing the rest,
        // instead of multiplying the count, cannot overflow however large the count is, and the
        // max keeps the divisor from being 0.
        long long n = 0;
        if (!integer(n) || n < 0)
            return false;
        value = static_cast<std::size_t>(n);
        return value <= (restWords() / std::max<std::size_t>(itemWords, 1));
    }
    MStatus userData(MPxData& data) override
    {
        // The rest of the statement is the data's own text.
        MArgList list;
        std::vector<std::string> const& words = m_statements[m_statement];
        for (std::size_t i = m_word; i < words.size(); ++i)
            list.addArg(MString(words[i]));
        unsigned int last = 0;
        MStatus const status = data.readASCII(list, last);
        // Moves to the end of the statement whatever readASCII put into last, so finished() holds
        // after plug-in data and words the type did not use are not reported.
        m_word = words.size();
        return status;
    }
    // Words left over mean that the record is longer than its read function knows, and readScene
    // refuses the file for it.
    bool finished() override { return m_word == m_statements[m_statement].size(); }

private:
    bool take(std::string& word)
    {
        std::vector<std::string> const& words = m_statements[m_statement];
        if (m_word >= words.size())
            return false;
        word = words[m_word++];
        return true;
    }
    std::size_t restWords() const { return m_statements[m_statement].size() - m_word; }

    std::vector<std::vector<std::string>> m_statements;
    // One before the first statement, so that next() can advance before it reads.
    std::size_t m_statement = static_cast<std::size_t>(-1);
    std::size_t m_word = 0;
};

class BinaryReader : public Reader
{
public:
    // The bytes must begin with the magic, which openScene checks before it makes this reader.
    // That gives m_at <= m_bytes.size(), on which the subtractions in text, count and raw depend:
    // with a smaller size they would wrap to a huge rest.
    explicit BinaryReader(std::string bytes) : m_bytes(std::move(bytes)), m_at(sizeof kBinaryMagic - 1) {}
    // At the end of the bytes this returns false without reading, and atEnd is true. When a
    // keyword is cut short, text puts m_at back to where it began, so atEnd is false and where()
    // gives the byte at which the broken record starts.
    bool next(std::string& keyword) override { return m_at < m_bytes.size() && text(keyword); }
    bool atEnd() const override { return m_at == m_bytes.size(); }
    std::string where() const override { return " at byte " + std::to_string(m_at); }
    bool text(std::string& value) override
    {
        // A length beyond the end of the file (a negative one reads as huge)
        // leaves the reader where the text began.
        std::size_t const start = m_at;
        std::uint64_t size = 0;
        if (!raw(&size, sizeof size) || size > m_bytes.size() - m_at)
        {
            m_at = start;
            return false;
        }
        value.assign(m_bytes, m_at, static_cast<std::size_t>(size));
        m_at += static_cast<std::size_t>(size);
        return true;
    }
    bool number(double& value) override { return raw(&value, sizeof value); }
    bool integer(long long& value) override
    {
        std::int64_t v = 0;
        if (!raw(&v, sizeof v))
            return false;
        value = v;
        return true;
    }
    // The same check as in the ASCII form, but in bytes: with 100 bytes left and 32 bytes to an
    // item, 100 / 32 = 3, and a count of 4 is refused before any memory is taken for it.
    bool count(std::size_t& value, std::size_t itemSize, std::size_t) override
    {
        long long n = 0;
        if (!integer(n) || n < 0)
            return false;
        value = static_cast<std::size_t>(n);
        return value <= (m_bytes.size() - m_at) / std::max<std::size_t>(itemSize, 1);
    }
    MStatus userData(MPxData& data) override
    {
        // The data is cut out by its stored length and read from a stream of its own. A type that
        // reads too little or tries to read too much therefore cannot move the position of the
        // next record.
        std::string bytes;
        if (!text(bytes))
            return MStatus(MStatus::kNotFound, "data that the file cuts short");
        // readBinary takes the length as an unsigned int, so a longer text is refused before the
        // cast could shorten the number.
        if (bytes.size() > std::numeric_limits<unsigned int>::max())
            return MStatus(MStatus::kNotFound, "data too large");
        std::istringstream in(bytes);
        return data.readBinary(in, static_cast<unsigned int>(bytes.size()));
    }
    bool finished() override { return true; }

private:
    // Copies size bytes and moves past them, or returns false and leaves m_at where it was.
    // Comparing with the rest, and not m_at + size with the total, avoids an overflow, and memcpy
    // allows a number to start at an unaligned byte.
    bool raw(void* target, std::size_t size)
    {
        if (size > m_bytes.size() - m_at)
            return false;
        std::memcpy(target, m_bytes.data() + m_at, size);
        m_at += size;
        return true;
    }
    std::string m_bytes;
    std::size_t m_at;
};

// ---------------------------------------------------------------------------
// Values

void writePoints(Writer& out, std::vector<MPoint> const& points)
{
    // A count and then four numbers for each point, w included. In the binary form three points
    // take 8 + 3 * 32 = 104 bytes.
    out.integer(static_cast<long long>(points.size()));
    for (MPoint const& p : points)
    {
        out.number(p.x);
        out.number(p.y);
        out.number(p.z);
        out.number(p.w);
    }
}

bool readPoints(Reader& in, std::vector<MPoint>& points)
{
    std::size_t n = 0;
    // A point is four doubles, so at least 32 bytes or 4 words. The vector is resized only after
    // this check, which keeps a damaged count from asking for memory the file could not fill.
    if (!in.count(n, 32, 4))
        return false;
    points.resize(n);
    for (MPoint& p : points)
        if (!in.number(p.x) || !in.number(p.y) || !in.number(p.z) || !in.number(p.w))
            return false;
    return true;
}

template <typename T>
void writeNumbers(Writer& out, std::vector<T> const& values)
{
    // Everything is stored as a double, which holds any 32-bit int or float exactly; indices and
    // colour channels come back unchanged through the cast in readNumbers.
    out.integer(static_cast<long long>(values.size()));
    for (T const value : values)
        out.number(static_cast<double>(value));
}

template <typename T>
bool readNumbers(Reader& in, std::vector<T>& values)
{
    std::size_t n = 0;
    if (!in.count(n, 8, 1))
        return false;
    values.resize(n);
    for (T& value : values)
    {
        double number = 0.0;
        if (!in.number(number))
            return false;
        value = static_cast<T>(number);
    }
    return true;
}

void writeMesh(Writer& out, MeshGeometry const& mesh)
{
    // readMesh takes the fields in this order and checks them against one another as they arrive:
    // faces against points, UV ids against the set's own UVs, and colours against the face
    // corners. A field added here needs its counterpart there at the same place.
    writePoints(out, mesh.points);
    writeNumbers(out, mesh.counts);
    writeNumbers(out, mesh.connects);
    out.integer(static_cast<long long>(mesh.uvSets.size()));
    for (MeshGeometry::UVSet const& set : mesh.uvSets)
    {
        out.text(set.name);
        writeNumbers(out, set.u);
        writeNumbers(out, set.v);
        writeNumbers(out, set.counts);
        writeNumbers(out, set.ids);
    }
    out.integer(mesh.currentUVSet);
    out.integer(static_cast<long long>(mesh.colorSets.size()));
    for (MeshGeometry::ColorSet const& set : mesh.colorSets)
    {
        out.text(set.name);
        std::vector<float> channels;
        // The colours are flattened to four numbers each, r, g, b, a, so that two colours become
        // eight channels. readMesh builds them again from positions 4 * i to 4 * i + 3.
        for (MColor const& c : set.colors)
            channels.insert(channels.end(), {c.r, c.g, c.b, c.a});
        writeNumbers(out, channels);
        writeNumbers(out, set.assigned);
    }
    out.integer(mesh.currentColorSet);
}

// Indices in range: a damaged mesh is refused, not handed to its readers.
bool indicesIn(std::vector<int> const& counts, std::vector<int> const& indices, std::size_t items)
{
    // The counts must add up to the number of indices, and each index must lie in 0 to items - 1.
    // Counts {4, 3} need exactly 7 indices, and with 6 items an index of 6 is refused. The sum is
    // a long long so that large int counts do not overflow it. Empty counts with empty indices
    // pass.
    long long total = 0;
    for (int const c : counts)
    {
        if (c < 0)
            return false;
        total += c;
    }
    if (total != static_cast<long long>(indices.size()))
        return false;
    for (int const i : indices)
        if (i < 0 || static_cast<std::size_t>(i) >= items)
            return false;
    return true;
}

bool readMesh(Reader& in, MeshGeometry& mesh)
{
    // The order of the conditions matters: indicesIn runs last, when the points, counts and
    // connects it compares have been read.
    if (!readPoints(in, mesh.points) || !readNumbers(in, mesh.counts) || !readNumbers(in, mesh.connects) ||
        !indicesIn(mesh.counts, mesh.connects, mesh.points.size()))
        return false;
    std::size_t sets = 0;
    // The least a UV set can take: a name and four arrays, each with at least its eight-byte
    // length or count, make 5 * 8 = 40 bytes, or 5 words in ASCII.
    if (!in.count(sets, 40, 5))
        return false;
    mesh.uvSets.resize(sets);
    // A UV set has as many u as v values and one count for each face of the mesh. A face without
    // UVs has a count of 0, so for two faces the counts {0, 0} with no ids are accepted, while a
    // set with only one count is not.
    for (MeshGeometry::UVSet& set : mesh.uvSets)
        if (!in.text(set.name) || !readNumbers(in, set.u) || !readNumbers(in, set.v) || !readNumbers(in, set.counts) ||
            !readNumbers(in, set.ids) || set.u.size() != set.v.size() || set.counts.size() != mesh.counts.size() ||
            !indicesIn(set.counts, set.ids, set.u.size()))
            return false;
    long long current = 0;
    // 0 is accepted even when there are no UV sets; anything higher must name an existing one.
    // With two sets, 0 and 1 pass and 2 is refused.
    if (!in.integer(current) || current < 0 || (current > 0 && static_cast<std::size_t>(current) >= sets))
        return false;
    mesh.currentUVSet = static_cast<int>(current);
    std::size_t colorSets = 0;
    // A name and two arrays with at least eight bytes each: 24 bytes, or 3 words.
    if (!in.count(colorSets, 24, 3))
        return false;
    mesh.colorSets.resize(colorSets);
    for (MeshGeometry::ColorSet& set : mesh.colorSets)
    {
        std::vector<float> channels;
        // Colours belong to face corners, one for each entry of connects. Two quads have 8 corners
        // and so need 32 channels and 8 assigned flags. Without this check the loop below could
        // read past the end of channels.
        if (!in.text(set.name) || !readNumbers(in, channels) || !readNumbers(in, set.assigned) ||
            channels.size() != 4 * mesh.connects.size() || set.assigned.size() != mesh.connects.size())
            return false;
        set.colors.resize(mesh.connects.size());
        for (std::size_t i = 0; i < set.colors.size(); ++i)
            set.colors[i] = MColor(channels[4 * i], channels[4 * i + 1], channels[4 * i + 2], channels[4 * i + 3]);
    }
    // Unlike the current UV set, -1 is accepted here and stands for no current colour set.
    if (!in.integer(current) || current < -1 || (current >= 0 && static_cast<std::size_t>(current) >= colorSets))
        return false;
    mesh.currentColorSet = static_cast<int>(current);
    return true;
}

// A value's kind and payload; false when its data cannot be written.
MStatus writeValue(Writer& out, Attribute const& attribute, PlugValue const& value)
{
    Scene& scene = Scene::get();
    // Scalars and text are taken from the value itself; for other attributes the kind written
    // depends on the data the value holds, not on the attribute's declared type. The kind goes
    // first because readValue chooses its branch by it.
    if (attribute.isScalar())
    {
        out.text("number");
        out.number(value.number);
        return MStatus::kSuccess;
    }
    if (attribute.holdsText())
    {
        out.text("string");
        out.text(value.text);
        return MStatus::kSuccess;
    }
    // Dereferenced without a test: the caller must have made sure that there is data, as
    // writeScene does before it begins the record.
    Data const& data = *value.data;
    switch (data.type)
    {
    case MFn::kStringData:
        out.text("string");
        out.text(data.text);
        return MStatus::kSuccess;
    case MFn::kMeshData:
        out.text("mesh");
        // Mesh data without geometry is written as a default-built mesh, so the record keeps its
        // full set of fields.
        writeMesh(out, data.mesh ? *data.mesh : MeshGeometry());
        return MStatus::kSuccess;
    case MFn::kDoubleArrayData:
        out.text("doubleArray");
        writeNumbers(out, data.doubles);
        return MStatus::kSuccess;
    case MFn::kVectorArrayData:
        out.text("vectorArray");
        out.integer(static_cast<long long>(data.vectors.size()));
        for (MVector const& v : data.vectors)
        {
            out.number(v.x);
            out.number(v.y);
            out.number(v.z);
        }
        return MStatus::kSuccess;
    case MFn::kNurbsCurveData:
        out.text("nurbsCurve");
        writePoints(out, data.curvePoints);
        return MStatus::kSuccess;
    case MFn::kPluginData:
    case MFn::kPluginGeometryData:
    {
        // The type's name is written, not its id, because readValue looks the type up by name to
        // create the object. Data whose type is not registered could not be made again on opening,
        // so it stops the save.
        DataType const* type = data.user ? scene.findDataType(data.userId) : nullptr;
        if (!type)
            return MStatus(MStatus::kFailure, "data of no registered type");
        out.text("data");
        out.text(type->name);
        return out.userData(*data.user);
    }
    default:
        // An error instead of a silent omission: saveScene then fails before it touches the file,
        // and an earlier save stays as it is.
        return MStatus(MStatus::kNotImplemented, "data the scene files do not hold");
    }
}

MStatus readValue(Reader& in, PlugValue& value)
{
    Scene& scene = Scene::get();
    std::string kind;
    if (!in.text(kind))
        return MStatus(MStatus::kFailure, "a value without its kind");
    // Replaces value.data with fresh data of the given type and returns a plain pointer to it;
    // value keeps the ownership. The branches below fill the data through that pointer.
    auto data = [&](MFn::Type type) {
        value.data = std::make_shared<Data>(type);
        return value.data.get();
    };
    bool ok = true;
    if (kind == "number")
        ok = in.number(value.number);
    else if (kind == "string")
    {
        ok = in.text(value.text);
        // Stored in both places, because writeValue writes the kind "string" for text attributes
        // and for string data alike, and the record does not tell which of the two it came from.
        data(MFn::kStringData)->text = value.text;
    }
    else if (kind == "mesh")
    {
        auto mesh = std::make_shared<MeshGeometry>();
        ok = readMesh(in, *mesh);
        data(MFn::kMeshData)->mesh = mesh;
    }
    else if (kind == "doubleArray")
        ok = readNumbers(in, data(MFn::kDoubleArrayData)->doubles);
    else if (kind == "vectorArray")
    {
        std::size_t n = 0;
        ok = in.count(n, 24, 3);
        std::vector<MVector>& vectors = data(MFn::kVectorArrayData)->vectors;
        // With a refused count the vector is emptied, so the loop does not run on a number the
        // file cannot back. Once a number fails to read, ok stays false and the remaining reads
        // are skipped.
        vectors.resize(ok ? n : 0);
        for (MVector& v : vectors)
            ok = ok && in.number(v.x) && in.number(v.y) && in.number(v.z);
    }
    else if (kind == "nurbsCurve")
        ok = readPoints(in, data(MFn::kNurbsCurveData)->curvePoints);
    else if (kind == "data")
    {
        std::string typeName;
        if (!in.text(typeName))
            return MStatus(MStatus::kFailure, "data without its type");
        auto const type = scene.dataTypes.find(typeName);
        // The type must be registered at the time of reading, as its creator makes the object that
        // then reads its own bytes. Since writeScene puts the requires records first, a plug-in
        // needed by one of the nodes is reported by its name before its data is met here.
        if (type == scene.dataTypes.end() || !type->second.creator)
            return MStatus(MStatus::kFailure, "data of the unknown type \"" + typeName + "\"");
        Data* held = data(type->second.kind == MPxData::kGeometryData ? MFn::kPluginGeometryData : MFn::kPluginData);
        held->userId = type->second.id;
        held->user = static_cast<MPxData*>(type->second.creator());
        if (!held->user)
            return MStatus(MStatus::kFailure, "the type \"" + typeName + "\" made no data");
        // kNotFound: the file holds no whole value for the type to read.
        MStatus const status = in.userData(*held->user);
        // The reader's own message is passed on in this case, since it says what is missing; for
        // other failures the message names only the type that refused.
        if (status == MStatus::kNotFound)
            return MStatus(MStatus::kFailure, "\"" + typeName + "\" " + status.errorString().str());
        if (!status)
            return MStatus(MStatus::kFailure, "\"" + typeName + "\" data that its type refuses");
    }
    else
        return MStatus(MStatus::kFailure, "a value of the unknown kind \"" + kind + "\"");
    if (!ok)
        return MStatus(MStatus::kFailure, "a damaged \"" + kind + "\" value");
    // Set last, when the value was read completely. A failed read returns earlier and leaves the
    // flag as it was.
    value.set = true;
    return MStatus::kSuccess;
}

// ---------------------------------------------------------------------------
// Dynamic attributes: their whole description, children included

// The attribute's switches, one bit each, in this order.
std::vector<bool Attribute::*> const& switches()
{
    // The position in this list is the bit number in the file. Readable and storable alone give
    // bits 0 and 3, which is 1 + 8 = 9. Inserting or reordering entries would change the meaning
    // of files already saved; an entry added at the end leaves the earlier bits as they are.
    static std::vector<bool Attribute::*> const list = {
        &Attribute::readable,  &Attribute::writable,          &Attribute::connectable,
        &Attribute::storable,  &Attribute::cached,            &Attribute::array,
        &Attribute::indexMatters, &Attribute::keyable,        &Attribute::hidden,
        &Attribute::channelBox, &Attribute::affectsAppearance, &Attribute::affectsWorldSpace,
        &Attribute::usedAsFilename, &Attribute::internal};
    return list;
}

template <typename T>
void writeList(Writer& out, std::vector<T> const& values)
{
    // Like writeNumbers, but stored as integers. Both take eight bytes per item in the binary
    // form, so readList checks its count with the same sizes.
    out.integer(static_cast<long long>(values.size()));
    for (T const value : values)
        out.integer(static_cast<long long>(value));
}

template <typename T>
bool readList(Reader& in, std::vector<T>& values)
{
    std::size_t n = 0;
    if (!in.count(n, 8, 1))
        return false;
    values.resize(n);
    for (T& value : values)
    {
        long long v = 0;
        if (!in.integer(v))
            return false;
        value = static_cast<T>(v);
    }
    return true;
}

void writeAttribute(Writer& out, Attribute const& a)
{
    // Writes the attribute and then its children by calling itself. The pointer to the parent is
    // not part of the record; readAttribute sets it again from the nesting.
    out.text(a.longName);
    out.text(a.shortName);
    out.integer(static_cast<long long>(a.kind));
    out.integer(a.numericType);
    out.integer(a.dataType);
    out.integer(a.pluginTypeId);
    out.integer(a.unitType);
    writeList(out, a.acceptedData);
    writeList(out, a.acceptedIds);
    writeList(out, a.acceptedNumeric);
    out.number(a.defaultNumber);
    out.text(a.defaultText);
    // The flag and the number are both written even for a limit that is not set, so the four pairs
    // have a fixed length and the reader needs no case for it.
    for (int i = 0; i < 4; ++i)
    {
        out.integer(a.hasLimit[i] ? 1 : 0);
        out.number(a.limit[i]);
    }
    out.integer(static_cast<long long>(a.fields.size()));
    for (auto const& field : a.fields)
    {
        out.text(field.first);
        out.integer(field.second);
    }
    long long bits = 0;
    for (std::size_t i = 0; i < switches().size(); ++i)
        if (a.*switches()[i])
            bits |= 1LL << i;
    out.integer(bits);
    out.integer(a.disconnectBehavior);
    out.integer(static_cast<long long>(a.children.size()));
    for (AttributePtr const& child : a.children)
        writeAttribute(out, *child);
}

// Reads what writeAttribute wrote and returns null as soon as a field is missing or out of range.
// depth is 0 for the attribute of the record and 1 for its children; children below that are
// refused, which also bounds the recursion for a damaged file.
AttributePtr readAttribute(Reader& in, int depth)
{
    auto a = std::make_shared<Attribute>();
    long long kind = 0;
    long long numeric = 0;
    long long data = 0;
    long long id = 0;
    long long unit = 0;
    // The kind is checked against the last enumerator, Matrix, before it is cast, so an enumerator
    // added after Matrix needs this bound moved. An empty long name is refused because later
    // records find the attribute by it.
    if (!in.text(a->longName) || !in.text(a->shortName) || a->longName.empty() || !in.integer(kind) || kind < 0 ||
        kind > static_cast<long long>(AttrKind::Matrix) || !in.integer(numeric) || !in.integer(data) ||
        !in.integer(id) || !in.integer(unit) || !readList(in, a->acceptedData) || !readList(in, a->acceptedIds) ||
        !readList(in, a->acceptedNumeric) || !in.number(a->defaultNumber) || !in.text(a->defaultText))
        return nullptr;
    a->kind = static_cast<AttrKind>(kind);
    a->numericType = static_cast<int>(numeric);
    a->dataType = static_cast<int>(data);
    a->pluginTypeId = static_cast<unsigned>(id);
    a->unitType = static_cast<int>(unit);
    for (int i = 0; i < 4; ++i)
    {
        long long has = 0;
        if (!in.integer(has) || !in.number(a->limit[i]))
            return nullptr;
        a->hasLimit[i] = has != 0;
    }
    std::size_t fields = 0;
    // Each field is a name, at least its eight-byte length, and an integer: 16 bytes, or 2 words.
    if (!in.count(fields, 16, 2))
        return nullptr;
    a->fields.resize(fields);
    for (auto& field : a->fields)
    {
        long long value = 0;
        if (!in.text(field.first) || !in.integer(value))
            return nullptr;
        field.second = static_cast<short>(value);
    }
    long long bits = 0;
    long long disconnect = 0;
    std::size_t children = 0;
    // Eight bytes, or one word, is a low estimate for a child, but enough to refuse a count larger
    // than the file. The test on depth refuses grandchildren.
    if (!in.integer(bits) || !in.integer(disconnect) || !in.count(children, 8, 1) || (children > 0 && depth > 0))
        return nullptr;
    // The reverse of the loop in writeAttribute: bits 9 switches on entries 0 and 3 of the list
    // and switches off the others. Bits beyond the list are ignored.
    for (std::size_t i = 0; i < switches().size(); ++i)
        a.get()->*switches()[i] = (bits >> i) & 1;
    a->disconnectBehavior = static_cast<int>(disconnect);
    for (std::size_t i = 0; i < children; ++i)
    {
        AttributePtr const child = readAttribute(in, depth + 1);
        if (!child)
            return nullptr;
        // The parent owns the child through a shared pointer and the child points back with a
        // plain one, so the two do not keep each other alive.
        child->parent = a.get();
        a->children.push_back(child);
    }
    return a;
}

// ---------------------------------------------------------------------------
// Saving

bool isDefaultNode(Node const& node)
{
    // Nodes of this type get no createNode or setAttr record; the scene time is saved as
    // currentTime instead. Connections can still name such a node, and it must exist when those
    // records are applied.
    return node.type->name == "time";
}

// Tells whether the plug gets its value through a connection, directly or through its compound.
// For a child at index 2 it asks for child[2], then for the parent's element 2, then for the
// parent as a whole. plugsToSave leaves such plugs out.
bool connectedInto(Node const& node, PlugKey const& key)
{
    Scene const& scene = Scene::get();
    if (scene.incoming(node, key))
        return true;
    Attribute const* parent = key.attribute->parent;
    return parent && (scene.incoming(node, PlugKey{parent, key.index}) || scene.incoming(node, PlugKey{parent, -1}));
}

// The plugs of the node that the file holds, in a stable order.
std::vector<PlugKey> plugsToSave(NodePtr const& node)
{
    // A set, because an internal attribute can also have a stored value and must still be written
    // once. Plugs whose value was not set are absent, unless they are internal.
    std::set<PlugKey> keys;
    for (auto const& entry : node->values)
        if (entry.second.set)
            keys.insert(entry.first);
    // Internal values live in the node: they are read through it.
    for (AttributePtr const& attribute : node->attributes())
        if (attribute->internal && !attribute->array)
            keys.insert(PlugKey{attribute.get(), -1});
    // In the order of the node's attributes, elements by index.
    std::map<Attribute const*, std::size_t> order;
    // Ranks the attributes with children right behind their parent: a compound with two children
    // takes 0, 1 and 2, and the next attribute 3. The keys themselves hold pointers, whose order
    // can differ from run to run, so sorting by rank is what keeps the file stable.
    for (AttributePtr const& attribute : node->attributes())
    {
        order.emplace(attribute.get(), order.size());
        for (AttributePtr const& child : attribute->children)
            order.emplace(child.get(), order.size());
    }
    std::vector<PlugKey> sorted(keys.begin(), keys.end());
    std::stable_sort(sorted.begin(), sorted.end(), [&](PlugKey const& a, PlugKey const& b) {
        // An attribute missing from the map ranks after the known ones. Plugs of the same
        // attribute follow by index, so element 2 comes before element 10.
        std::size_t const x = order.count(a.attribute) ? order.at(a.attribute) : order.size();
        std::size_t const y = order.count(b.attribute) ? order.at(b.attribute) : order.size();
        return x != y ? x < y : a.index < b.index;
    });
    std::vector<PlugKey> saved;
    for (PlugKey const& key : sorted)
    {
        Attribute const& attribute = *key.attribute;
        // A compound is left out because its children are saved on their own, and an array's own
        // plug because its elements are. A connected plug gets its value from its source when the
        // scene is open again.
        if (!attribute.storable || attribute.kind == AttrKind::Message || !attribute.children.empty() ||
            (attribute.array && key.index < 0) || connectedInto(*node, key))
            continue;
        bool saving = true;
        MPlug const plug = makePlug(node, node->sharedAttribute(key.attribute), key.index);
        if (node->user)
        {
            // The node answers through saving, which starts as true, so a node that leaves it
            // alone has its plug written. A failing status counts as a no.
            if (!node->user->shouldSave(plug, saving))
                saving = false;
        }
        if (saving)
            saved.push_back(key);
    }
    return saved;
}

MStatus writeScene(Writer& out)
{
    Scene& scene = Scene::get();
    std::vector<NodePtr> const nodes = scene.nodes();

    // Collected in a set, so a plug-in that owns the types of many nodes is named once, and in
    // alphabetical order.
    std::set<std::string> plugins;
    for (NodePtr const& node : nodes)
        if (node->type->owner)
            plugins.insert(node->type->owner->name);
    for (std::string const& plugin : plugins)
    {
        out.begin("requires");
        out.text(plugin);
        out.end();
    }
    out.begin("currentTime");
    out.number(scene.time());
    out.end();

    for (NodePtr const& node : nodes)
    {
        if (isDefaultNode(*node))
            continue;
        // The parent is written by name and looked up when the record is applied, so it has to
        // come earlier in the list of nodes than its children; otherwise opening stops with a
        // missing parent.
        NodePtr const parent = node->parent.lock();
        out.begin("createNode");
        out.text(node->type->name);
        out.text(node->name);
        out.text(parent ? parent->name : std::string());
        out.text(node->uuid);
        out.end();
    }
    // Added attributes are written after the nodes and before the values, since a setAttr record
    // can name one of them and would find no attribute if it were applied first.
    for (NodePtr const& node : nodes)
        for (AttributePtr const& attribute : node->dynamicAttributes)
        {
            out.begin("addAttr");
            out.text(node->name);
            writeAttribute(out, *attribute);
            out.end();
        }
    for (NodePtr const& node : nodes)
    {
        if (isDefaultNode(*node))
            continue;
        for (PlugKey const& key : plugsToSave(node))
        {
            MStatus status;
            AttributePtr const attribute = node->sharedAttribute(key.attribute);
            PlugValue const* value = attribute ? readPlug(makePlug(node, attribute, key.index), &status) : nullptr;
            // An attribute that is neither scalar nor text and has no data is skipped before the
            // record begins, as writeValue dereferences the data.
            if (!value || (!attribute->isScalar() && !attribute->holdsText() && !value->data))
                continue;
            out.begin("setAttr");
            out.text(node->name);
            out.text(attribute->longName);
            out.integer(key.index);
            status = writeValue(out, *attribute, *value);
            // One value that cannot be written ends the save, although the record is already
            // begun. That does no harm to the file on disk, because the output is still in
            // saveScene's buffer.
            if (!status)
                return MStatus(MStatus::kFailure, "the value of " + node->name + "." + attribute->longName +
                                                      " cannot be saved: " + status.errorString().str());
            out.end();
        }
        if (node->type->isA("nurbsCurve"))
        {
            out.begin("curve");
            out.text(node->name);
            writePoints(out, node->curvePoints);
            out.end();
        }
        if (node->type->isA("objectSet"))
        {
            std::vector<SetMember> members;
            // Members whose node is gone are sorted out first, because the count stands in front
            // of the members and must match what follows.
            for (SetMember const& member : node->setMembers)
                if (NodePtr const locked = member.node.lock())
                    members.push_back(member);
            out.begin("sets");
            out.text(node->name);
            out.integer(node->setRestriction);
            out.integer(static_cast<long long>(members.size()));
            // Each member: its node, what of it (0 whole, 1 faces, 2 vertices) and the elements.
            for (SetMember const& member : members)
            {
                out.text(member.node.lock()->name);
                out.integer(member.component == MFn::kMeshPolygonComponent ? 1
                            : member.component == MFn::kMeshVertComponent  ? 2
                                                                           : 0);
                writeNumbers(out, member.elements);
            }
            out.end();
        }
    }
    // Connections come last, when both nodes and their added attributes exist. Plugs fed by a
    // connection had no setAttr record, so these records restore what those plugs receive.
    for (Connection const& c : scene.connections())
    {
        out.begin("connectAttr");
        out.text(c.sourceNode->name);
        out.text(c.sourceAttribute->longName);
        out.integer(c.sourceIndex);
        out.text(c.destinationNode->name);
        out.text(c.destinationAttribute->longName);
        out.integer(c.destinationIndex);
        out.end();
    }
    return MStatus::kSuccess;
}

// ---------------------------------------------------------------------------
// Opening. The whole file is read first, each record into what it will do to
// the scene; only a file read whole to its end replaces the scene open before.

MStatus refuse(std::string const& text)
{
    return MStatus(MStatus::kFailure, text);
}

// What a record read from the file does to the new scene.
using Apply = std::function<MStatus()>;


// A plug as a record names it: the node, the attribute and the element index
// (-1 for none), found in the scene when the record is applied.
struct NamedPlug
{
    // The names come from the file while it is read; node and attribute stay null until
    // findNodeAttribute fills them in the new scene. plug() may therefore be called only after
    // that, and with an attribute that was found.
    std::string nodeName;
    std::string attributeName;
    int index = -1;
    std::string name;   // "node.attribute"

    NodePtr node;
    AttributePtr attribute;   // null when the node has none of that name

    MPlug plug() const { return makePlug(node, attribute, index); }
};

MStatus readNodeAttribute(Reader& in, NamedPlug& plug)
{
    long long element = -1;
    // The range is checked while the number is still a long long, so the cast to int below cannot
    // change it. -1 is the lowest value accepted.
    if (!in.text(plug.nodeName) || !in.text(plug.attributeName) || !in.integer(element) || element < -1 ||
        element > std::numeric_limits<int>::max())
        return refuse("a damaged plug");
    plug.name = plug.nodeName + "." + plug.attributeName;
    plug.index = static_cast<int>(element);
    return MStatus::kSuccess;
}

MStatus refuseIndex(NamedPlug const& plug, Attribute const* attribute)
{
    // An index fits an array attribute or a child of an array compound; on a plain attribute an
    // index of 3 is refused. A null attribute passes, because its absence is for the caller to
    // handle.
    if (attribute && plug.index >= 0 && !attribute->array && !(attribute->parent && attribute->parent->array))
        return refuse("the element index of " + plug.name + " does not fit its attribute");
    return MStatus::kSuccess;
}

MStatus findNodeAttribute(NamedPlug& plug)
{
    plug.node = Scene::get().findNode(plug.nodeName);
    if (!plug.node)
        return refuse("no node \"" + plug.nodeName + "\"");
    // A missing node is an error, but a missing attribute is not: the status is then success with
    // attribute null, and the callers leave the record out with a message.
    plug.attribute = plug.node->findAttribute(plug.attributeName);
    return refuseIndex(plug, plug.attribute.get());
}

// A value of plug-in data that the attribute cannot hold, refused as setAttr
// refuses it: an attribute of another data type, or one that holds no data.
MStatus refuseUserData(std::string const& plug, Attribute const& attribute, PlugValue const& value)
{
    Data const* data = value.data.get();
    // Values without plug-in data pass here; whether the attribute takes them is left to
    // writePlug.
    if (!data || !data->user)
        return MStatus::kSuccess;
    // A typed attribute holds the one type whose id it names, a generic one any type in its list
    // of accepted ids. Other kinds hold no plug-in data at all.
    bool const holds = attribute.kind == AttrKind::Typed
                           ? attribute.pluginTypeId == data->userId
                           : attribute.kind == AttrKind::Generic &&
                                 std::find(attribute.acceptedIds.begin(), attribute.acceptedIds.end(),
                                           data->userId) != attribute.acceptedIds.end();
    if (holds)
        return MStatus::kSuccess;
    DataType const* type = Scene::get().findDataType(data->userId);
    return refuse("the value of " + plug + ": the attribute does not hold \"" +
                  (type ? type->name : std::string("plug-in")) + "\" data");
}

// An attribute of a node type (its own or a base type's, children among
// them) by long or short name.
Attribute const* typeAttribute(NodeType const* type, std::string const& name)
{
    // A std::function, so that the lambda can call itself for the children. An attribute is
    // compared before its children, and the first match in declaration order is returned.
    std::function<Attribute const*(std::vector<AttributePtr> const&)> const find =
        [&](std::vector<AttributePtr> const& list) -> Attribute const* {
        for (AttributePtr const& attribute : list)
        {
            if (attribute->longName == name || attribute->shortName == name)
                return attribute.get();
            if (Attribute const* child = find(attribute->children))
                return child;
        }
        return nullptr;
    };
    // The type's own attributes are searched before those of its base types, so a name found in
    // the derived type wins.
    for (; type; type = type->base)
        if (Attribute const* found = find(type->attributes))
            return found;
    return nullptr;
}

// What the records read so far tell of the scene to come: the type of each
// node the file makes, so that a value its attribute cannot hold is refused
// while the scene open before is still there.
struct Reading
{
    std::map<std::string, NodeType const*> nodeTypes;

    // The attribute a plug names when its node is one the file makes and the
    // attribute is its type's; null otherwise (checked when applied).
    Attribute const* attribute(NamedPlug const& plug) const
    {
        // Null for a node the file does not create, and also for an attribute added by addAttr,
        // which no type lists. The functions that apply the records check again for that reason.
        auto const type = nodeTypes.find(plug.nodeName);
        return type == nodeTypes.end() ? nullptr : typeAttribute(type->second, plug.attributeName);
    }
};

// The plug-in the scene needs, which must be loaded.
MStatus readRequires(Reader& in, Apply&)
{
    std::string plugin;
    if (!in.text(plugin))
        return refuse("a damaged requires");
    // Checked while reading, so a missing plug-in is reported with the previous scene still open.
    // Nothing has to be done later: apply stays empty and readScene puts a function that does
    // nothing in its place.
    if (!Scene::get().plugins.count(plugin))
        return refuse("the scene needs the plug-in \"" + plugin + "\", which is not loaded");
    return MStatus::kSuccess;
}

// The scene time.
MStatus readCurrentTime(Reader& in, Apply& apply)
{
    double time = 0.0;
    // strtod accepts words such as "inf" and "nan", and a binary double can hold them too, so a
    // time that is not finite is refused separately.
    if (!in.number(time) || !std::isfinite(time))
        return refuse("a damaged current time");
    apply = [time] {
        Scene::get().setTime(time);
        return MStatus(MStatus::kSuccess);
    };
    return MStatus::kSuccess;
}

// A node of a type, with its name, parent and identifier.
MStatus readCreateNode(Reader& in, Apply& apply, Reading& reading)
{
    std::string type;
    std::string name;
    std::string parentName;
    std::string uuid;
    if (!in.text(type) || !in.text(name) || !in.text(parentName) || !in.text(uuid))
        return refuse("a damaged node");
    NodeType const* known = Scene::get().findType(type);
    if (!known)
        return refuse("\"" + name + "\": Unknown node type \"" + type + "\"");
    // Remembered for the setAttr and connectAttr records that follow. Those of a node that has not
    // been read yet find nothing here and are checked when applied.
    reading.nodeTypes[name] = known;
    // Captured by value, since the function runs after the reader and these locals are gone.
    apply = [type, name, parentName, uuid] {
        Scene& scene = Scene::get();
        NodePtr parent;
        if (!parentName.empty() && !(parent = scene.findNode(parentName)))
            return refuse("no parent \"" + parentName + "\" for \"" + name + "\"");
        // Later records find nodes by name alone, so a second node of the same name would make
        // them ambiguous.
        if (scene.findNode(name))
            return refuse("two nodes named \"" + name + "\"");
        MStatus status;
        NodePtr const node = scene.createNode(type, name, parent, status);
        if (!node)
            return refuse("\"" + name + "\": " + status.errorString().str());
        // An empty identifier leaves the node with the one it has from createNode.
        if (!uuid.empty())
            node->uuid = uuid;
        return MStatus(MStatus::kSuccess);
    };
    return MStatus::kSuccess;
}

// An attribute added to a node.
MStatus readAddAttr(Reader& in, Apply& apply)
{
    std::string name;
    if (!in.text(name))
        return refuse("a damaged attribute");
    AttributePtr const attribute = readAttribute(in, 0);
    if (!attribute)
        return refuse("a damaged attribute of \"" + name + "\"");
    // The captured shared pointer keeps the attribute and its children alive between the reading
    // of the file and the change to the scene.
    apply = [name, attribute] {
        NodePtr const node = Scene::get().findNode(name);
        if (!node)
            return refuse("no node \"" + name + "\"");
        MStatus const status = MFnDependencyNode(nodeObject(node)).addAttribute(attributeObject(attribute));
        if (!status)
            return refuse("the attribute " + name + "." + attribute->longName + ": " + status.errorString().str());
        return MStatus(MStatus::kSuccess);
    };
    return MStatus::kSuccess;
}

// A plug's value; the value of an attribute the node no longer has is left out.
MStatus readSetAttr(Reader& in, Apply& apply, Reading const& reading)
{
    NamedPlug target;
    MStatus status = readNodeAttribute(in, target);
    PlugValue value;
    if (status)
        status = readValue(in, value);
    if (!status)
        return refuse("the value of " + target.name + ": " + status.errorString().str());
    // When the node's type is known, a wrong index or data of the wrong type is refused here,
    // before anything of the open scene is cleared.
    if (Attribute const* attribute = reading.attribute(target))
    {
        status = refuseIndex(target, attribute);
        if (status)
            status = refuseUserData(target.name, *attribute, value);
        if (!status)
            return status;
    }
    // Mutable because findNodeAttribute fills in target and the value is moved into writePlug. The
    // function can therefore do its work once, which fits openScene calling each record a single
    // time.
    apply = [target, value]() mutable {
        Scene& scene = Scene::get();
        MStatus found = findNodeAttribute(target);
        if (!found)
            return refuse("the value of " + target.name + ": " + found.errorString().str());
        if (!target.attribute)
        {
            // A newer plug-in may have dropped the attribute: the rest of the scene still opens.
            scene.display(1, "file: " + target.name + " is no attribute; its value is left out.");
            return MStatus(MStatus::kSuccess);
        }
        // Repeated for attributes that reading could not look up, such as those added by an
        // addAttr record.
        MStatus const held = refuseUserData(target.name, *target.attribute, value);
        if (!held)
            return held;
        MStatus const written = writePlug(target.plug(), std::move(value));
        if (!written)
            return refuse("the value of " + target.name + ": " + written.errorString().str());
        return MStatus(MStatus::kSuccess);
    };
    return MStatus::kSuccess;
}

// A curve's own points.
MStatus readCurvePoints(Reader& in, Apply& apply)
{
    std::string name;
    std::vector<MPoint> points;
    if (!in.text(name) || !readPoints(in, points))
        return refuse("damaged curve points");
    // The points are moved into the node, so a second call would leave the curve without them.
    apply = [name, points]() mutable {
        NodePtr const node = Scene::get().findNode(name);
        if (!node || !node->type->isA("nurbsCurve"))
            return refuse("no curve \"" + name + "\"");
        node->curvePoints = std::move(points);
        return MStatus(MStatus::kSuccess);
    };
    return MStatus::kSuccess;
}

// An object set's restriction and members.
MStatus readSetMembers(Reader& in, Apply& apply)
{
    struct Member
    {
        std::string name;
        long long kind = 0;
        std::vector<int> elements;
    };
    std::string name;
    long long restriction = 0;
    std::size_t count = 0;
    // Eight bytes, or one word, is less than a member takes, but it refuses a count that the rest
    // of the file cannot hold before the members are allocated.
    if (!in.text(name) || !in.integer(restriction) || !in.count(count, 8, 1))
        return refuse("a damaged set");
    std::vector<Member> members(count);
    for (Member& member : members)
        if (!in.text(member.name) || !in.integer(member.kind) || member.kind < 0 || member.kind > 2 ||
            !readNumbers(in, member.elements) ||
            std::any_of(member.elements.begin(), member.elements.end(), [](int e) { return e < 0; }))
            return refuse("a damaged set");
    apply = [name, restriction, members] {
        Scene& scene = Scene::get();
        NodePtr const set = scene.findNode(name);
        if (!set || !set->type->isA("objectSet"))
            return refuse("no set \"" + name + "\"");
        set->setRestriction = static_cast<int>(restriction);
        // Cleared before filling, so the set holds the members of the file and none that it had
        // before.
        set->setMembers.clear();
        for (Member const& read : members)
        {
            NodePtr const node = scene.findNode(read.name);
            if (!node)
                return refuse("no member \"" + read.name + "\" of the set \"" + name + "\"");
            // Faces and vertices exist on meshes only; a whole node, kind 0, can be of another
            // type.
            if (read.kind != 0 && !node->type->isA("mesh"))
                return refuse("the member \"" + read.name + "\" of the set \"" + name + "\" has no components");
            SetMember member;
            member.node = node;
            // The reverse of the numbers in writeScene: 1 is faces, 2 is vertices, and 0 gives
            // kInvalid, which marks a member that is the whole node.
            member.component = read.kind == 1   ? MFn::kMeshPolygonComponent
                               : read.kind == 2 ? MFn::kMeshVertComponent
                                                : MFn::kInvalid;
            member.elements = read.elements;
            set->setMembers.push_back(std::move(member));
        }
        return MStatus(MStatus::kSuccess);
    };
    return MStatus::kSuccess;
}

// A connection; one naming an attribute that no longer exists is left out.
MStatus readConnectAttr(Reader& in, Apply& apply, Reading const& reading)
{
    NamedPlug source;
    NamedPlug destination;
    MStatus status = readNodeAttribute(in, source);
    if (status)
        status = readNodeAttribute(in, destination);
    // An attribute that is not known yet gives null, which refuseIndex accepts; findNodeAttribute
    // tests the index again when the connection is made.
    if (status)
        status = refuseIndex(source, reading.attribute(source));
    if (status)
        status = refuseIndex(destination, reading.attribute(destination));
    if (!status)
        return refuse("a connection: " + status.errorString().str());
    apply = [source, destination]() mutable {
        Scene& scene = Scene::get();
        MStatus found = findNodeAttribute(source);
        if (found)
            found = findNodeAttribute(destination);
        if (!found)
            return refuse("a connection: " + found.errorString().str());
        // Both ends were looked up before this test, so a missing node has already stopped the
        // opening, while a missing attribute costs only this connection.
        if (!source.attribute || !destination.attribute)
        {
            scene.display(1, "file: the connection of " + source.name + " to " + destination.name +
                                 " names no attribute; it is left out.");
            return MStatus(MStatus::kSuccess);
        }
        MStatus const made = scene.connect(source.plug(), destination.plug(), true);
        if (!made)
            return refuse("connecting " + source.name + " to " + destination.name + ": " + made.errorString().str());
        return MStatus(MStatus::kSuccess);
    };
    return MStatus::kSuccess;
}

// Both forms of the file come through here, so a new kind of record needs one branch here and one
// place in writeScene. An unknown keyword is an error because the binary form has no record length
// by which it could be skipped.
MStatus readRecord(std::string const& keyword, Reader& in, Apply& apply, Reading& reading)
{
    if (keyword == "requires")
        return readRequires(in, apply);
    if (keyword == "currentTime")
        return readCurrentTime(in, apply);
    if (keyword == "createNode")
        return readCreateNode(in, apply, reading);
    if (keyword == "addAttr")
        return readAddAttr(in, apply);
    if (keyword == "setAttr")
        return readSetAttr(in, apply, reading);
    if (keyword == "curve")
        return readCurvePoints(in, apply);
    if (keyword == "sets")
        return readSetMembers(in, apply);
    if (keyword == "connectAttr")
        return readConnectAttr(in, apply, reading);
    return refuse("an unknown record \"" + keyword + "\"");
}

// Every record of the file, read to the end of the file: nothing of the scene
// is touched, so a file that breaks anywhere leaves the scene as it was.
MStatus readScene(Reader& in, std::vector<Apply>& records)
{
    std::string keyword;
    Reading reading;
    while (true)
    {
        std::string const number = "record " + std::to_string(records.size() + 1);
        // False has two meanings: at the end of the file the reading has succeeded, anywhere else
        // the keyword itself is broken.
        if (!in.next(keyword))
        {
            if (in.atEnd())
                return MStatus::kSuccess;
            return refuse(number + in.where() + ": the file is cut short or damaged there");
        }
        Apply apply;
        MStatus const status = readRecord(keyword, in, apply, reading);
        if (!status)
            return refuse(number + " (" + keyword + ")" + in.where() + ": " + status.errorString().str());
        if (!in.finished())
            return refuse(number + " (" + keyword + ") has more than it should");
        // A record with nothing to do still gets an entry, so that entry i stays record i + 1 and
        // the numbers in openScene's messages agree with those given here.
        records.push_back(apply ? std::move(apply) : Apply([] { return MStatus(MStatus::kSuccess); }));
    }
}

} // namespace

MStatus saveScene(std::string const& path, bool binary)
{
    Scene& scene = Scene::get();
    // Sent before anything is read from the scene, so changes that a callback makes are part of
    // what is saved. The whole file is then built in memory, and a value that cannot be written
    // returns an error before the disk is touched.
    scene.fireScene(MSceneMessage::kBeforeSave);
    std::ostringstream bytes;
    MStatus status;
    if (binary)
    {
        BinaryWriter writer(bytes);
        status = writeScene(writer);
    }
    else
    {
        AsciiWriter writer(bytes);
        status = writeScene(writer);
    }
    if (!status)
        return status;
    // Written beside the file and renamed into place: a failure leaves an earlier file whole.
    std::string const temporary = path + ".saving";
    {
        errno = 0;
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        // Taken directly after the attempt to open, because later calls may change errno. It was
        // set to 0 before, so no older error is reported.
        int const reason = out.is_open() ? 0 : errno;
        std::string const text = bytes.str();
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        // Closing flushes the buffered bytes, so a full disk may show only here; the stream is
        // tested after it for that reason. A file that did not open also fails this test.
        out.close();
        if (!out)
        {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return refuse("cannot write \"" + path + "\"" + (reason ? std::string(": ") + std::strerror(reason) : ""));
        }
    }
    std::error_code error;
    // The temporary name is the path with a suffix, so both lie in the same directory and the
    // rename replaces an earlier file in one step.
    std::filesystem::rename(temporary, path, error);
    if (error)
    {
        // Copied before the removal, which reuses error and would overwrite the reason.
        std::string const reason = error.message();
        std::filesystem::remove(temporary, error);
        return refuse("cannot write \"" + path + "\": " + reason);
    }
    // The current file changes only when the new file is in place, and the callbacks for
    // kAfterSave run after that and find the new path set.
    setCurrentFile(path);
    scene.fireScene(MSceneMessage::kAfterSave);
    return MStatus::kSuccess;
}

MStatus openScene(std::string const& path)
{
    errno = 0;
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return refuse("cannot open \"" + path + "\": " + std::strerror(errno));
    std::string const bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // compare shortens the length to what the file has, so a file shorter than the magic, even an
    // empty one, compares unequal and is refused below.
    bool const binary = bytes.compare(0, sizeof kBinaryMagic - 1, kBinaryMagic) == 0;
    if (!binary && bytes.compare(0, sizeof kAsciiHeader - 1, kAsciiHeader) != 0)
        return refuse("\"" + path + "\" is no scene file");

    std::vector<Apply> records;
    MStatus status;
    if (binary)
    {
        BinaryReader reader(bytes);
        status = readScene(reader, records);
    }
    else
    {
        std::vector<std::vector<std::string>> statements;
        std::string error;
        // The ASCII text is split into statements and words as a whole before any record is read,
        // and a failure there is reported in the same way as a damaged record.
        if (!splitStatements(bytes, statements, error))
            status = refuse(error);
        else
        {
            AsciiReader reader(std::move(statements));
            status = readScene(reader, records);
        }
    }
    if (!status)
        return refuse("\"" + path + "\": " + status.errorString().str() + "; the scene is left as it was");

    Scene& scene = Scene::get();
    // The previous scene is given up from here on. The records can still fail, for instance on a
    // missing parent or a duplicate name; the function then returns with the earlier records
    // applied and without firing kAfterOpen.
    scene.fireScene(MSceneMessage::kBeforeOpen);
    scene.clear();
    setCurrentFile(path);
    // Applied in the order of the file, on which the records depend: parents before children,
    // nodes before their values, and connections after both.
    for (std::size_t i = 0; i < records.size(); ++i)
    {
        status = records[i]();
        if (!status)
            return refuse("\"" + path + "\": record " + std::to_string(i + 1) + ": " + status.errorString().str());
    }
    scene.fireScene(MSceneMessage::kAfterOpen);
    return MStatus::kSuccess;
}

} // namespace QuorHost
