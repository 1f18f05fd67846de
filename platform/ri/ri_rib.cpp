// The RenderMan interface stand-in: every call becomes one RIB request line.
//
// Parameter lists carry no sizes through the interface, so, like a renderer,
// the writer works out how many values each parameter has from its
// declaration (a Declare, an inline "class type[n] name" or one of the
// standard names) and from the primitive's counts. A parameter it cannot
// size is refused with a message on standard error and left out.
#include "ri.h"
#include "ri_rib.h"

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <tbb/parallel_for.h>

extern "C" {
// RiCurvesV compares the curve type and wrap by text, not by address, so a caller may pass its own
// "cubic" instead of these pointers.
RtToken RI_CUBIC = "cubic";
RtToken RI_LINEAR = "linear";
RtToken RI_PERIODIC = "periodic";
RtToken RI_NONPERIODIC = "nonperiodic";
RtToken RI_RH = "rh";
RtToken RI_LH = "lh";

// In these matrices a row belongs to one power of the curve parameter, from the cube down to the
// constant, and a column to one control value. The last row is thus the weighting at parameter 0:
// for the B-spline 1/6, 4/6, 1/6, 0. basisName compares callers' matrices with these bytes, so
// changing an entry also changes which bases are written by name.
RtBasis RiBezierBasis = {{-1, 3, -3, 1}, {3, -6, 3, 0}, {-3, 3, 0, 0}, {1, 0, 0, 0}};
RtBasis RiBSplineBasis = {{-1.0f / 6, 3.0f / 6, -3.0f / 6, 1.0f / 6},
                          {3.0f / 6, -6.0f / 6, 3.0f / 6, 0},
                          {-3.0f / 6, 0, 3.0f / 6, 0},
                          {1.0f / 6, 4.0f / 6, 1.0f / 6, 0}};
RtBasis RiCatmullRomBasis = {{-0.5f, 1.5f, -1.5f, 0.5f}, {1, -2.5f, 2, -0.5f}, {-0.5f, 0, 0.5f, 0}, {0, 1, 0, 0}};
RtBasis RiHermiteBasis = {{2, 1, -2, 1}, {-3, -2, 3, -1}, {0, 1, 0, 0}, {1, 0, 0, 0}};
RtBasis RiPowerBasis = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
}

namespace
{

// Selects the C type that putParameters casts a value pointer to. Points, colours and matrices are
// all Float and differ by their component count.
enum class Storage
{
    Float,
    Int,
    String
};

// What a declaration says about one parameter.
struct Declaration
{
    // This default stands when a declaration has no class word, so "float x" takes one value per
    // face, polygon or curve.
    std::string storageClass = "uniform";   // constant, uniform, varying, vertex, facevarying
    Storage storage = Storage::Float;
    int components = 1;   // per value: 3 for a colour or point, 16 for a matrix
    int arraySize = 1;
};

// How many values of each class a primitive takes.
struct ClassCounts
{
    // The defaults of 1 serve requests without geometry: RiAttributeV and RiObjectInstanceV pass
    // an untouched ClassCounts, so a parameter there has components times array size values
    // whatever its class.
    std::int64_t uniform = 1;
    std::int64_t varying = 1;
    std::int64_t vertex = 1;
    std::int64_t facevarying = 1;

    std::int64_t of(std::string const& storageClass) const
    {
        if (storageClass == "uniform")
            return uniform;
        if (storageClass == "varying")
            return varying;
        if (storageClass == "vertex")
            return vertex;
        if (storageClass == "facevarying" || storageClass == "facevertex")
            return facevarying;
        // What remains is "constant", one value for the whole primitive, since parseDeclaration
        // stores no word that isClassWord rejects.
        return 1;
    }
};

// Reads a type word with an optional array size. "float[2]" gives Float, 1 component and arraySize
// 2; "color" gives Float, 3 components and leaves arraySize at 1. On failure the declaration may
// already be partly changed, so callers must discard it.
bool parseType(std::string word, Declaration& declaration)
{
    std::size_t const bracket = word.find('[');
    if (bracket != std::string::npos)
    {
        int size = 0;
        auto const end = word.c_str() + word.size();
        // Reading starts just after the bracket and must stop at a closing one, so "float[]",
        // "float[x]" and "float[2" are refused, as are sizes below 1.
        auto const result = std::from_chars(word.c_str() + bracket + 1, end, size);
        if (result.ec != std::errc() || result.ptr == end || *result.ptr != ']' || size < 1)
            return false;
        declaration.arraySize = size;
        // Cutting the word at the bracket leaves the bare type name for the table lookup.
        word.resize(bracket);
    }
    static std::map<std::string, std::pair<Storage, int>> const types = {
        {"float", {Storage::Float, 1}},   {"integer", {Storage::Int, 1}},  {"int", {Storage::Int, 1}},
        {"string", {Storage::String, 1}}, {"color", {Storage::Float, 3}},  {"point", {Storage::Float, 3}},
        {"normal", {Storage::Float, 3}},  {"vector", {Storage::Float, 3}}, {"hpoint", {Storage::Float, 4}},
        {"matrix", {Storage::Float, 16}}};
    auto const it = types.find(word);
    if (it == types.end())
        return false;
    declaration.storage = it->second.first;
    declaration.components = it->second.second;
    return true;
}

bool isClassWord(std::string const& word)
{
    return word == "constant" || word == "uniform" || word == "varying" || word == "vertex" ||
           word == "facevarying" || word == "facevertex";
}

// "[class] type[n]" (a Declare) or "[class] type[n] name" (inline).
bool parseDeclaration(std::string const& text, Declaration& declaration, std::string* name)
{
    std::istringstream words(text);
    std::vector<std::string> parts;
    for (std::string word; words >> word;)
        parts.push_back(word);
    std::size_t at = 0;
    // The index moves on only when a class word was found; otherwise the same word is read as the
    // type.
    if (at < parts.size() && isClassWord(parts[at]))
        declaration.storageClass = parts[at++];
    if (at >= parts.size() || !parseType(parts[at++], declaration))
        return false;
    if (name)
    {
        // Exactly one word must follow the type in the inline form, so a missing name or a
        // trailing word is refused.
        if (at + 1 != parts.size())
            return false;
        *name = parts[at];
        return true;
    }
    return at == parts.size();
}

// What the request functions share: where the RIB goes, the line being built, and what earlier
// requests declared or set. There is one instance per process, so requests must come from one
// thread at a time.
struct State
{
    // Not owned. It points at standard output, at the caller's stream or at the stream held in
    // file.
    std::ostream* out = &std::cout;
    // Set only while RiBegin writes to a named file; empty for standard output and for a caller's
    // stream.
    std::unique_ptr<std::ofstream> file;
    std::string line;   // the request being written
    std::map<std::string, Declaration> declared;
    std::intptr_t nextHandle = 1;
    // The steps of the last RiBasis, u then v. RiCurvesV needs the v step to count the segments of
    // cubic curves.
    int basisStep[2] = {3, 3};
    int errors = 0;
    std::int64_t requests = 0;   // lines written

    // Returns the per-RIB state to its start values. The output pointers are left alone because
    // beginStream sets them itself just before this call.
    void reset()
    {
        declared.clear();
        nextHandle = 1;
        basisStep[0] = basisStep[1] = 3;
        errors = 0;
        requests = 0;
    }
};

State& state()
{
    static State s;
    return s;
}

// Counts a refusal and reports it. The count is what RiRib::errorCount returns, and it lasts past
// RiEnd until the next begin clears it.
void error(std::string const& text)
{
    ++state().errors;
    std::cerr << "RIB writer: " << text << std::endl;
}

// Ends the request: the pending text goes out with a newline and counts as one request. After a
// long array the line holds just what followed its last chunk, which still completes the same
// request.
void flushLine()
{
    State& s = state();
    s.line += '\n';
    s.out->write(s.line.data(), static_cast<std::streamsize>(s.line.size()));
    s.line.clear();
    ++s.requests;
}

void put(char const* text) { state().line += text; }

// Appends a quoted string, with a backslash before quotes and backslashes so that they do not end
// or alter it: a"b becomes "a\"b". A null pointer is written as an empty string.
void putQuoted(char const* text)
{
    std::string& line = state().line;
    line += '"';
    for (char const* c = text ? text : ""; *c; ++c)
    {
        if (*c == '"' || *c == '\\')
            line += '\\';
        line += *c;
    }
    line += '"';
}

// std::to_chars ignores the locale, so the decimal sign stays a point, and it gives the shortest
// text that reads back as the same value: 0.1f is written as 0.1. The 32 characters hold any float
// or 64-bit integer.
template <typename T>
void formatNumber(std::string& text, T value)
{
    char buffer[32];
    auto const result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    text.append(buffer, result.ptr);
}

void putNumber(std::int64_t value) { formatNumber(state().line, value); }

// Numbers blank-separated in brackets. Long arrays (positions of a whole
// groom) are formatted in chunks on all cores and joined in order.
template <typename T>
void putArray(T const* values, std::int64_t count)
{
    constexpr std::int64_t kChunk = 1 << 15;
    std::string& line = state().line;
    line += " [";
    // Up to 32768 values are formatted in place. A count of zero writes " []" without reading the
    // pointer, which may then be null.
    if (count <= kChunk)
    {
        for (std::int64_t i = 0; i < count; ++i)
        {
            if (i)
                line += ' ';
            formatNumber(line, values[i]);
        }
    }
    else
    {
        // Rounds up so that a last partial chunk gets its own string: 70000 values make 3 chunks,
        // the last with the 4464 values from 65536 on.
        std::vector<std::string> chunks(static_cast<std::size_t>((count + kChunk - 1) / kChunk));
        // A worker writes only to its own chunk string and reads the shared values, so no locking
        // is needed. The shared line must not be touched in here.
        tbb::parallel_for(std::size_t(0), chunks.size(), [&](std::size_t c) {
            std::int64_t const begin = static_cast<std::int64_t>(c) * kChunk;
            std::int64_t const end = std::min(begin + kChunk, count);
            std::string& text = chunks[c];
            // About 12 characters per value is a starting size that saves regrowth, not a limit.
            text.reserve(static_cast<std::size_t>(end - begin) * 12);
            for (std::int64_t i = begin; i < end; ++i)
            {
                // The test uses the index in the whole array, so later chunks begin with a blank
                // and can be joined without separators.
                if (i)
                    text += ' ';
                formatNumber(text, values[i]);
            }
        });
        // Written straight through: the request so far, then each chunk.
        std::ostream& out = *state().out;
        // The pending text holds the request name and the opening bracket, so it has to go out
        // before the chunks. Clearing it keeps flushLine from writing it a second time.
        out.write(line.data(), static_cast<std::streamsize>(line.size()));
        line.clear();
        for (std::string const& text : chunks)
            out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    line += ']';
}

// The standard names a renderer knows without a declaration.
bool standardDeclaration(std::string const& name, Declaration& declaration)
{
    static std::map<std::string, char const*> const standard = {
        {"P", "vertex point"},       {"Pw", "vertex hpoint"},   {"N", "varying normal"},
        {"Cs", "varying color"},     {"Os", "varying color"},   {"width", "varying float"},
        {"constantwidth", "constant float"}, {"st", "varying float[2]"}, {"s", "varying float"},
        {"t", "varying float"},      {"name", "uniform string"}};
    auto const it = standard.find(name);
    return it != standard.end() && parseDeclaration(it->second, declaration, nullptr);
}

// Finds the declaration of a token in three steps: a token with a blank declares itself inline,
// then come the names given to RiDeclare, then the standard ones. A Declare therefore overrides a
// standard name such as "Cs".
bool lookUp(char const* token, Declaration& declaration)
{
    std::string const text = token ? token : "";
    if (text.find(' ') != std::string::npos)
    {
        // The name is parsed only to check that the token has one; putParameters writes the whole
        // token, so the RIB keeps the inline declaration.
        std::string name;
        return parseDeclaration(text, declaration, &name);
    }
    auto const it = state().declared.find(text);
    if (it != state().declared.end())
    {
        declaration = it->second;
        return true;
    }
    return standardDeclaration(text, declaration);
}

// Appends the token and value pairs to the request being built. A refused parameter is skipped
// before any of its text is written, so the rest of the request stays well formed and still goes
// out, while the error count records the loss.
void putParameters(RtInt n, RtToken tokens[], RtPointer values[], ClassCounts const& counts)
{
    for (RtInt i = 0; i < n; ++i)
    {
        // Made anew for each parameter, so an array size or class from the previous one cannot
        // carry over.
        Declaration declaration;
        if (!tokens[i] || !lookUp(tokens[i], declaration))
        {
            error(std::string("parameter \"") + (tokens[i] ? tokens[i] : "") + "\" is not declared; left out");
            continue;
        }
        if (!values[i])
        {
            error(std::string("parameter \"") + tokens[i] + "\" has no values; left out");
            continue;
        }
        // This product decides how far the caller's array is read, so the primitive's counts must
        // be right. For example, "st" is varying float[2]: with 3 varying positions it is 3 * 1 *
        // 2 = 6 floats.
        std::int64_t const count =
            counts.of(declaration.storageClass) * declaration.components * declaration.arraySize;
        put(" ");
        putQuoted(tokens[i]);
        switch (declaration.storage)
        {
        case Storage::Float:
            putArray(static_cast<RtFloat const*>(values[i]), count);
            break;
        case Storage::Int:
            putArray(static_cast<RtInt const*>(values[i]), count);
            break;
        case Storage::String:
        {
            put(" [");
            auto const strings = static_cast<RtString const*>(values[i]);
            for (std::int64_t k = 0; k < count; ++k)
            {
                if (k)
                    put(" ");
                putQuoted(strings[k]);
            }
            put("]");
            break;
        }
        }
    }
}

// Adds in 64 bits, so that the total of many counts does not overflow RtInt.
std::int64_t sum(RtInt const* values, RtInt count)
{
    std::int64_t total = 0;
    for (RtInt i = 0; i < count; ++i)
        total += values[i];
    return total;
}

void putIntArray(RtInt const* values, std::int64_t count) { putArray(values, count); }

// Returns the standard name of a basis, or null when it matches none. The comparison is bytewise,
// so a matrix that differs by rounding or by a negative zero is written as numbers instead.
char const* basisName(RtBasis basis)
{
    struct Named
    {
        RtBasis* basis;
        char const* name;
    };
    Named const named[] = {{&RiBezierBasis, "bezier"},
                           {&RiBSplineBasis, "b-spline"},
                           {&RiCatmullRomBasis, "catmull-rom"},
                           {&RiHermiteBasis, "hermite"},
                           {&RiPowerBasis, "power"}};
    // The size is taken from the type because the array parameter is really a pointer.
    for (Named const& entry : named)
        if (std::memcmp(basis, *entry.basis, sizeof(RtBasis)) == 0)
            return entry.name;
    return nullptr;
}

void putBasis(RtBasis basis)
{
    if (char const* name = basisName(basis))
    {
        put(" ");
        putQuoted(name);
        return;
    }
    putArray(&basis[0][0], 16);
}

// Vertex count of an indexed mesh: one past the largest index.
std::int64_t pointCount(RtInt const* vertices, std::int64_t count)
{
    // Starting at -1 makes an empty index list give 0 points.
    std::int64_t largest = -1;
    for (std::int64_t i = 0; i < count; ++i)
        largest = vertices[i] > largest ? vertices[i] : largest;
    return largest + 1;
}

void simple(char const* request)
{
    put(request);
    flushLine();
}

} // namespace

namespace RiRib
{

void beginStream(std::ostream& out)
{
    State& s = state();
    // Closes a file left from an earlier RiBegin that had no RiEnd. The output pointer is replaced
    // right after, so it does not keep pointing at the destroyed stream.
    s.file.reset();
    s.out = &out;
    // Clears the counters before the header is written, so its two lines count as requests 1 and
    // 2.
    s.reset();
    put("##RenderMan RIB");
    flushLine();
    put("version 3.04");
    flushLine();
}

int errorCount() { return state().errors; }

std::int64_t requestCount() { return state().requests; }

} // namespace RiRib

extern "C" {

RtVoid RiBegin(RtToken name)
{
    State& s = state();
    if (name && *name)
    {
        // Cleared so that the message below does not report a leftover error from an earlier call.
        errno = 0;
        auto file = std::make_unique<std::ofstream>(name, std::ios::out | std::ios::trunc);
        if (!file->is_open())
        {
            error(std::string("cannot open ") + name + " for writing: " + std::strerror(errno) +
                  "; writing to standard output");
            RiRib::beginStream(std::cout);
            return;
        }
        // The header is written before the state takes ownership, because beginStream drops
        // whatever file the state holds and would destroy this one. Moving the pointer afterwards
        // leaves the stream at the same address, so the output pointer stays valid.
        RiRib::beginStream(*file);
        s.file = std::move(file);
        return;
    }
    RiRib::beginStream(std::cout);
}

RtVoid RiEnd(void)
{
    State& s = state();
    // A caller's stream is not closed here, so flushing is what hands over its last buffered text.
    s.out->flush();
    if (s.file)
    {
        s.file->close();
        // Tested after closing, since buffered text may fail to reach the disk only then.
        if (s.file->fail())
            error("writing the RIB file failed");
        s.file.reset();
    }
    // The caller's stream or the file may be gone after this call, so the pointer must not keep
    // referring to it.
    s.out = &std::cout;
}

RtVoid RiWorldBegin(void) { simple("WorldBegin"); }
RtVoid RiWorldEnd(void) { simple("WorldEnd"); }

// Records the declaration for later lookups and writes it to the RIB. A declaration that does not
// parse changes nothing, writes no request and returns RI_NULL.
RtToken RiDeclare(RtString name, RtString declaration)
{
    Declaration parsed;
    if (!name || !declaration || !parseDeclaration(declaration, parsed, nullptr))
    {
        error(std::string("cannot declare \"") + (name ? name : "") + "\" as \"" + (declaration ? declaration : "") +
              "\"");
        return RI_NULL;
    }
    State& s = state();
    auto const entry = s.declared.insert_or_assign(name, parsed).first;
    put("Declare ");
    putQuoted(name);
    put(" ");
    putQuoted(declaration);
    flushLine();
    // The returned token is the map's own key. It keeps its address when other names are added or
    // this one is declared again, and stays valid until the next begin clears the map.
    return entry->first.c_str();
}

RtObjectHandle RiObjectBegin(void)
{
    // Handles are plain numbers carried in a pointer and must not be dereferenced. They start at
    // 1, so that the first is not null, and restart with each RIB.
    std::intptr_t const handle = state().nextHandle++;
    put("ObjectBegin ");
    putNumber(static_cast<std::int64_t>(handle));
    flushLine();
    return reinterpret_cast<RtObjectHandle>(handle);
}

RtVoid RiObjectEnd(void) { simple("ObjectEnd"); }

RtVoid RiObjectInstanceV(RtObjectHandle handle, RtInt n, RtToken tokens[], RtPointer values[])
{
    put("ObjectInstance ");
    putNumber(static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(handle)));
    putParameters(n, tokens, values, ClassCounts());
    flushLine();
}

RtVoid RiObjectInstance(RtObjectHandle handle) { RiObjectInstanceV(handle, 0, nullptr, nullptr); }

RtVoid RiTransformBegin(void) { simple("TransformBegin"); }
RtVoid RiTransformEnd(void) { simple("TransformEnd"); }
RtVoid RiAttributeBegin(void) { simple("AttributeBegin"); }
RtVoid RiAttributeEnd(void) { simple("AttributeEnd"); }

RtVoid RiOrientation(RtToken orientation)
{
    put("Orientation ");
    putQuoted(orientation);
    flushLine();
}

RtVoid RiAttributeV(RtToken name, RtInt n, RtToken tokens[], RtPointer values[])
{
    put("Attribute ");
    putQuoted(name);
    putParameters(n, tokens, values, ClassCounts());
    flushLine();
}

RtVoid RiAttribute(RtToken name, ...)
{
    std::vector<RtToken> tokens;
    std::vector<RtPointer> values;
    va_list list;
    va_start(list, name);
    // Arguments come as token and value pairs up to a null token, which has no value after it. A
    // call without that terminator would read past its arguments.
    for (RtToken token = va_arg(list, RtToken); token; token = va_arg(list, RtToken))
    {
        tokens.push_back(token);
        values.push_back(va_arg(list, RtPointer));
    }
    va_end(list);
    RiAttributeV(name, static_cast<RtInt>(tokens.size()), tokens.data(), values.data());
}

RtVoid RiMotionBeginV(RtInt n, RtFloat times[])
{
    put("MotionBegin");
    putArray(times, n);
    flushLine();
}

RtVoid RiMotionEnd(void) { simple("MotionEnd"); }

RtVoid RiConcatTransform(RtMatrix transform)
{
    put("ConcatTransform");
    putArray(&transform[0][0], 16);
    flushLine();
}

RtVoid RiBasis(RtBasis ubasis, RtInt ustep, RtBasis vbasis, RtInt vstep)
{
    State& s = state();
    // Remembered as well as written, because the segment count of later cubic curves depends on
    // the step.
    s.basisStep[0] = ustep;
    s.basisStep[1] = vstep;
    put("Basis");
    putBasis(ubasis);
    put(" ");
    putNumber(static_cast<std::int64_t>(ustep));
    putBasis(vbasis);
    put(" ");
    putNumber(static_cast<std::int64_t>(vstep));
    flushLine();
}

// Works out how many values each class takes over all curves, then writes the request. The curves
// are checked before the first text is added, so a refused request leaves no half-written line
// behind.
RtVoid RiCurvesV(RtToken type, RtInt ncurves, RtInt nvertices[], RtToken wrap, RtInt n, RtToken tokens[],
                 RtPointer values[])
{
    bool const cubic = type && std::strcmp(type, "cubic") == 0;
    bool const periodic = wrap && std::strcmp(wrap, "periodic") == 0;
    // A step of zero or less is taken as 1, which keeps the divisions below valid.
    int const step = state().basisStep[1] > 0 ? state().basisStep[1] : 1;
    ClassCounts counts;
    counts.uniform = ncurves;
    counts.vertex = 0;
    counts.varying = 0;
    for (RtInt i = 0; i < ncurves; ++i)
    {
        std::int64_t const v = nvertices[i];
        if (v < (cubic ? 4 : 2))
        {
            error("Curves: curve " + std::to_string(i) + " has " + std::to_string(v) + " vertices; request left out");
            return;
        }
        // A cubic segment spans 4 vertices and the next starts one step further on. With step 3, 7
        // vertices give (7 - 4) / 3 + 1 = 2 segments; a periodic curve of 6 gives 6 / 3 = 2. A
        // linear curve of 5 vertices has 4 segments, or 5 when periodic.
        std::int64_t const segments =
            cubic ? (periodic ? v / step : (v - 4) / step + 1) : (periodic ? v : v - 1);
        counts.vertex += v;
        // Varying values sit at segment ends. An open curve has one more end than segments, so the
        // 7-vertex example takes 3, while a periodic curve shares its first and last.
        counts.varying += periodic ? segments : segments + 1;
    }
    counts.facevarying = counts.varying;
    put("Curves ");
    putQuoted(type);
    putIntArray(nvertices, ncurves);
    put(" ");
    putQuoted(wrap);
    putParameters(n, tokens, values, counts);
    flushLine();
}

RtVoid RiPointsV(RtInt npoints, RtInt n, RtToken tokens[], RtPointer values[])
{
    ClassCounts counts;
    // A point is its own face, vertex and corner, so these classes all take one value per point.
    counts.uniform = counts.varying = counts.vertex = counts.facevarying = npoints;
    put("Points");
    putParameters(n, tokens, values, counts);
    flushLine();
}

RtVoid RiPointsGeneralPolygonsV(RtInt npolys, RtInt nloops[], RtInt nvertices[], RtInt vertices[], RtInt n,
                                RtToken tokens[], RtPointer values[])
{
    // The lists nest: nloops has one entry per polygon, nvertices one per loop and vertices one
    // per corner. One polygon with a hole, nloops {2} and nvertices {4, 3}, has 2 loops and 7
    // corners.
    std::int64_t const loops = sum(nloops, npolys);
    std::int64_t const corners = sum(nvertices, static_cast<RtInt>(loops));
    ClassCounts counts;
    counts.uniform = npolys;
    counts.vertex = counts.varying = pointCount(vertices, corners);
    counts.facevarying = corners;
    put("PointsGeneralPolygons");
    putIntArray(nloops, npolys);
    putIntArray(nvertices, loops);
    putIntArray(vertices, corners);
    putParameters(n, tokens, values, counts);
    flushLine();
}

RtVoid RiSubdivisionMeshV(RtToken scheme, RtInt nfaces, RtInt nvertices[], RtInt vertices[], RtInt ntags,
                          RtToken tags[], RtInt nargs[], RtInt intargs[], RtFloat floatargs[], RtInt n,
                          RtToken tokens[], RtPointer values[])
{
    std::int64_t const corners = sum(nvertices, nfaces);
    ClassCounts counts;
    counts.uniform = nfaces;
    counts.vertex = counts.varying = pointCount(vertices, corners);
    counts.facevarying = corners;
    put("SubdivisionMesh ");
    putQuoted(scheme);
    putIntArray(nvertices, nfaces);
    putIntArray(vertices, corners);
    put(" [");
    std::int64_t ints = 0;
    std::int64_t floats = 0;
    for (RtInt i = 0; i < ntags; ++i)
    {
        if (i)
            put(" ");
        putQuoted(tags[i]);
        // nargs holds a pair per tag, its integer count and then its float count. Two tags with
        // nargs {2, 1, 0, 0} make 2 integers and 1 float, which is how far intargs and floatargs
        // are read below.
        ints += nargs[2 * i];
        floats += nargs[2 * i + 1];
    }
    put("]");
    putIntArray(nargs, 2 * static_cast<std::int64_t>(ntags));
    putIntArray(intargs, ints);
    putArray(floatargs, floats);
    putParameters(n, tokens, values, counts);
    flushLine();
}

} // extern "C"
