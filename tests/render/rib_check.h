/*
 * Checks a RIB text and returns its problems as readable lines, with an empty list when none was
 * found. problems() first has parse() turn the text into a flat list of requests with their
 * arguments, then walks that list once, in order. On the way it keeps what later requests depend
 * on: the open blocks, the current curve step, the declared parameters and the motion block in
 * progress. Each primitive fills a Counts, and one shared lambda holds its parameter list against
 * it. A fault is recorded and the walk goes on, so one text can yield several.
 */
#pragma once

// A syntax check of RIB text, written from the interface's rules rather than
// from our writer: blocks are balanced and properly nested, a motion block
// holds exactly one request per time, all of one kind, and every parameter
// of a primitive is declared (inline, by Declare or as a standard name) and
// holds as many values as its class asks of that primitive.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace RibCheck
{

struct Token
{
    enum Kind
    {
        Word,
        String,
        Number,
        Open,
        Close
    } kind;
    std::string text;
    double number = 0;
};

// An argument: one string or number, or a bracketed array of them.
struct Value
{
    bool array = false;
    std::vector<std::string> strings;
    std::vector<double> numbers;

    // Strings and numbers are counted together: a bare argument counts 1 and an empty array 0.
    std::size_t size() const { return strings.size() + numbers.size(); }
    // True for an array of strings too, so a caller that wants one bare string must also look at
    // array. An empty array gives false; where this is true, strings[0] exists.
    bool isString() const { return !strings.empty() && numbers.empty(); }
};

struct Request
{
    std::string name;
    std::vector<Value> arguments;
    // The line of the request's own word; its arguments may run on over later lines.
    int line = 0;
};

// Splits the text in one pass without knowing any request by name: a bare word starts a request,
// and the strings, numbers and arrays after it belong to it until the next bare word. Faults go to
// problems and the scan goes on, so bad text still gives the requests that could be read.
inline std::vector<Request> parse(std::string const& rib, std::vector<std::string>& problems)
{
    std::vector<Request> requests;
    // Points at the array being filled in the last request, null when none is open. The pointer
    // stays valid because nothing is appended to the requests or their arguments meanwhile:
    // strings and numbers go into the array, while a word or a second '[' is only reported.
    Value* array = nullptr;
    int line = 1;
    std::size_t i = 0;
    auto const fail = [&](std::string const& what) { problems.push_back("line " + std::to_string(line) + ": " + what); };
    auto const add = [&](Value value) {
        if (requests.empty())
            fail("a value before any request");
        else
            requests.back().arguments.push_back(std::move(value));
    };
    while (i < rib.size())
    {
        char const c = rib[i];
        if (c == '\n')
        {
            ++line;
            ++i;
        }
        else if (c == ' ' || c == '\t' || c == '\r')
        {
            ++i;
        }
        else if (c == '#')
        {
            // Stops at the newline without taking it, so that the newline branch counts the line.
            while (i < rib.size() && rib[i] != '\n')
                ++i;
        }
        else if (c == '"')
        {
            std::string text;
            ++i;
            while (i < rib.size() && rib[i] != '"')
            {
                // The backslash is dropped and the character after it taken as it stands, so an
                // escaped quote does not end the string. A backslash as the very last character
                // has nothing to escape and is kept.
                if (rib[i] == '\\' && i + 1 < rib.size())
                    ++i;
                // A string may run over several lines; without this count, later problems would
                // name too low a line.
                if (rib[i] == '\n')
                    ++line;
                text += rib[i++];
            }
            if (i == rib.size())
                fail("a string that does not end");
            // Steps over the closing quote. After a string that does not end, i is one past the
            // size, and the loop condition stops there as well.
            ++i;
            if (array)
                array->strings.push_back(text);
            else
                add(Value{false, {text}, {}});
        }
        else if (c == '[')
        {
            if (array)
                fail("an array inside an array");
            else if (requests.empty())
                fail("a value before any request");
            else
            {
                requests.back().arguments.push_back(Value{true, {}, {}});
                array = &requests.back().arguments.back();
            }
            ++i;
        }
        else if (c == ']')
        {
            if (!array)
                fail("a ']' without its '['");
            array = nullptr;
            ++i;
        }
        else
        {
            // A word ends at white space, a bracket, a quote or a comment sign, so [0 0.5] needs
            // no spaces inside its brackets. The character at i is none of these, so the word is
            // never empty and the scan moves on.
            std::size_t const end = rib.find_first_of(" \t\r\n[]\"#", i);
            std::string const word = rib.substr(i, end == std::string::npos ? std::string::npos : end - i);
            i = end == std::string::npos ? rib.size() : end;
            char* after = nullptr;
            double const number = std::strtod(word.c_str(), &after);
            // A word is a number only if strtod uses it up to its end: 3.04 becomes a value, while
            // 3x starts a request.
            if (after && *after == '\0' && !word.empty())
            {
                if (array)
                    array->numbers.push_back(number);
                else
                    add(Value{false, {}, {number}});
            }
            else if (array)
            {
                fail("\"" + word + "\" inside an array");
            }
            else
            {
                requests.push_back(Request{word, {}, line});
            }
        }
    }
    if (array)
        fail("an array that does not end");
    return requests;
}

// What a declaration says of a parameter.
struct Declaration
{
    std::string storageClass;
    int components = 1;   // numbers (or strings) per value
    bool string = false;
};

// Reads an optional class, a type with an optional array size, and an optional name: "uniform
// float[2] st" gives uniform, 2 components and st. Returns false for an unknown type, an array
// size below 1 or words after the name, and out and name are then not to be used. A missing name
// is no failure; name is left empty and the caller decides whether that will do.
inline bool declaration(std::string const& text, Declaration& out, std::string& name)
{
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    static std::map<std::string, int> const sizes = {{"float", 1}, {"integer", 1}, {"int", 1}, {"color", 3},
                                                     {"point", 3}, {"vector", 3}, {"normal", 3}, {"hpoint", 4},
                                                     {"matrix", 16}, {"string", 1}};
    static char const* const classes[] = {"constant", "uniform", "varying", "vertex", "facevarying", "facevertex"};
    // Without a class word the parameter counts as uniform.
    out = Declaration{"uniform", 1, false};
    std::size_t at = 0;
    for (char const* storageClass : classes)
        if (!words.empty() && words[0] == storageClass)
        {
            out.storageClass = storageClass;
            at = 1;
        }
    // The text is empty, or holds a class with no type after it.
    if (at >= words.size())
        return false;
    std::string type = words[at];
    int arraySize = 1;
    std::size_t const bracket = type.find('[');
    if (bracket != std::string::npos)
    {
        // atoi stops at the closing bracket, so float[2] gives 2. Text that is no number gives 0,
        // which is refused below.
        arraySize = std::atoi(type.c_str() + bracket + 1);
        type.resize(bracket);
        if (arraySize < 1)
            return false;
    }
    auto const size = sizes.find(type);
    if (size == sizes.end())
        return false;
    // The array size multiplies the size of the type: color[2] holds 3 * 2 = 6 numbers per value.
    out.components = size->second * arraySize;
    out.string = type == "string";
    name = at + 1 < words.size() ? words[at + 1] : std::string();
    // Only a type and a name may follow the class. For "uniform float a b", at is 1 and there are
    // 4 words, so 3 >= 4 fails.
    return at + 2 >= words.size();
}

// The parameters a renderer knows without a declaration.
inline std::map<std::string, Declaration> standardNames()
{
    // problems() starts its table from this copy, so a Declare of one of these names replaces the
    // entry for that run only.
    return {{"P", {"vertex", 3, false}},        {"Pw", {"vertex", 4, false}},     {"Pz", {"vertex", 1, false}},
            {"N", {"varying", 3, false}},       {"Cs", {"varying", 3, false}},    {"Os", {"varying", 3, false}},
            {"s", {"varying", 1, false}},       {"t", {"varying", 1, false}},     {"st", {"varying", 2, false}},
            {"width", {"varying", 1, false}},   {"constantwidth", {"constant", 1, false}}};
}

// How many values of each class a primitive takes.
struct Counts
{
    std::int64_t uniform = 1, varying = 1, vertex = 1, facevarying = 1;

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
        // A constant parameter takes one value, whatever the primitive; so does any class not
        // named above.
        return 1;
    }
};

// The result lists the problems of parse() first, then those of the requests from top to bottom,
// then what is still open at the end.
inline std::vector<std::string> problems(std::string const& rib)
{
    std::vector<std::string> out;
    std::vector<Request> const requests = parse(rib, out);
    auto const fail = [&](Request const& request, std::string const& what) {
        out.push_back("line " + std::to_string(request.line) + " (" + request.name + "): " + what);
    };

    std::map<std::string, Declaration> declared = standardNames();
    std::vector<int> stepStack{3};   // the v step of the current basis, saved by attribute blocks
    // Names of the open Begin requests, the innermost last.
    std::vector<std::string> blocks;
    std::size_t motionTimes = 0;
    // Requests of the motion block in progress. The pointers hold because requests is const and
    // does not change during the walk.
    std::vector<Request const*> motion;
    bool inMotion = false;

    // Checks the parameter list that starts at argument `first`.
    auto const parameters = [&](Request const& request, std::size_t first, Counts const& counts) {
        for (std::size_t a = first; a < request.arguments.size(); a += 2)
        {
            Value const& token = request.arguments[a];
            // Names and values alternate. Once a name is not where it belongs, the pairs can no
            // longer be told apart, so the check of this request stops, whereas an undeclared name
            // below only skips its own pair.
            if (!token.isString() || token.array)
            {
                fail(request, "argument " + std::to_string(a) + " should be a parameter name");
                return;
            }
            if (a + 1 == request.arguments.size())
            {
                fail(request, "parameter \"" + token.strings[0] + "\" has no value");
                return;
            }
            Declaration kind;
            std::string name;
            // An inline declaration goes before the table, but only if it carries a name. A bare
            // token such as P does not read as a type and is looked up instead.
            if (!declaration(token.strings[0], kind, name) || name.empty())
            {
                auto const known = declared.find(token.strings[0]);
                if (known == declared.end())
                {
                    fail(request, "parameter \"" + token.strings[0] + "\" is not declared");
                    continue;
                }
                kind = known->second;
            }
            Value const& value = request.arguments[a + 1];
            // Values for the class times numbers per value: a uniform color on 2 curves needs 2 *
            // 3 = 6.
            std::int64_t const expected = counts.of(kind.storageClass) * kind.components;
            // The kind is checked along with the count: a string parameter must hold strings, and
            // a numeric one must not hold strings alone.
            if (static_cast<std::int64_t>(value.size()) != expected || (kind.string != value.isString()))
                fail(request, "parameter \"" + token.strings[0] + "\" (" + kind.storageClass + ") holds " +
                                  std::to_string(value.size()) + " values where " + std::to_string(expected) +
                                  " are expected");
        }
    };
    auto const arrayArgument = [&](Request const& request, std::size_t at, std::vector<double>& values) {
        // An empty array passes, a bare number does not. On failure the problem is already
        // recorded and values is left as it was.
        if (at >= request.arguments.size() || !request.arguments[at].array || !request.arguments[at].strings.empty())
        {
            fail(request, "argument " + std::to_string(at) + " should be an array of numbers");
            return false;
        }
        values = request.arguments[at].numbers;
        return true;
    };
    // Gives the number of points a mesh uses from its indices: the highest of 0 1 2 3 1 4 2 is 4,
    // so there are 5 points. No indices give 0.
    auto const maxPlusOne = [](std::vector<double> const& indices) {
        double top = -1;
        for (double v : indices)
            top = std::max(top, v);
        return static_cast<std::int64_t>(top) + 1;
    };
    auto const sum = [](std::vector<double> const& values) {
        std::int64_t total = 0;
        for (double v : values)
            total += static_cast<std::int64_t>(v);
        return total;
    };

    // Gives the Begin that a closing request must find on top of the stack. Any name ending in
    // Begin is pushed, but only the names here pop, so a new kind of block needs a row.
    static std::map<std::string, std::string> const ends = {
        {"WorldEnd", "WorldBegin"},         {"FrameEnd", "FrameBegin"},   {"AttributeEnd", "AttributeBegin"},
        {"TransformEnd", "TransformBegin"}, {"ObjectEnd", "ObjectBegin"}, {"SolidEnd", "SolidBegin"}};
    static std::map<std::string, int> const basisSteps = {
        {"bezier", 3}, {"b-spline", 1}, {"catmull-rom", 1}, {"hermite", 2}, {"power", 4}};

    for (Request const& request : requests)
    {
        std::string const& name = request.name;
        // Comes before the request is handled by its kind, so that whatever stands in the block
        // counts towards its times.
        if (inMotion && name != "MotionEnd")
        {
            if (!motion.empty() && motion.front()->name != name)
                fail(request, "a motion block holds requests of one kind; this one started with " +
                                  motion.front()->name);
            motion.push_back(&request);
        }
        if (name == "MotionBegin")
        {
            if (inMotion)
                fail(request, "a motion block inside a motion block");
            inMotion = true;
            motion.clear();
            // The first argument holds the times: [0 0.5] asks for 2 requests before MotionEnd.
            motionTimes = request.arguments.empty() ? 0 : request.arguments[0].size();
            if (motionTimes == 0)
                fail(request, "a motion block without times");
        }
        else if (name == "MotionEnd")
        {
            if (!inMotion)
                fail(request, "MotionEnd without MotionBegin");
            else if (motion.size() != motionTimes)
                fail(request, "the motion block holds " + std::to_string(motion.size()) + " requests for " +
                                  std::to_string(motionTimes) + " times");
            inMotion = false;
        }
        else if (name.size() > 5 && name.compare(name.size() - 5, 5, "Begin") == 0)
        {
            if (inMotion)
                fail(request, "a block opened inside a motion block");
            blocks.push_back(name);
            // These blocks save the curve step: a Basis inside changes the copy pushed here, and
            // the matching End brings the outer value back. Other blocks leave the step alone.
            if (name == "AttributeBegin" || name == "WorldBegin" || name == "FrameBegin")
                stepStack.push_back(stepStack.back());
        }
        else if (ends.count(name))
        {
            std::string const& begin = ends.at(name);
            // A wrong End is reported and the stack left as it is, so the End that belongs to the
            // open block can still match later.
            if (blocks.empty() || blocks.back() != begin)
                fail(request, "closes " + begin + " where " + (blocks.empty() ? "no block" : blocks.back()) +
                                  " is open");
            else
            {
                blocks.pop_back();
                // The first entry is never popped, so stepStack.back() has a value even outside
                // all blocks.
                if ((begin == "AttributeBegin" || begin == "WorldBegin" || begin == "FrameBegin") &&
                    stepStack.size() > 1)
                    stepStack.pop_back();
            }
        }
        else if (name == "Declare")
        {
            Declaration kind;
            std::string ignored;
            // The declaration must come without a name, as the first argument gives it: Declare
            // "a" "uniform float". It applies from here to the end of the text.
            if (request.arguments.size() != 2 || !request.arguments[0].isString() ||
                !request.arguments[1].isString() || !declaration(request.arguments[1].strings[0], kind, ignored) ||
                !ignored.empty())
                fail(request, "Declare takes a name and a declaration");
            else
                declared[request.arguments[0].strings[0]] = kind;
        }
        else if (name == "Basis")
        {
            // ubasis ustep vbasis vstep; a basis is a name or 16 numbers.
            if (request.arguments.size() != 4 || request.arguments[1].array || request.arguments[3].array ||
                request.arguments[3].numbers.size() != 1)
                fail(request, "Basis takes a basis and a step twice");
            else
                stepStack.back() = static_cast<int>(request.arguments[3].numbers[0]);
            // Only a basis given by name can be looked up; one given as numbers has no name to
            // know.
            if (!request.arguments.empty() && request.arguments.size() == 4 && request.arguments[2].isString() &&
                !basisSteps.count(request.arguments[2].strings[0]))
                fail(request, "unknown basis " + request.arguments[2].strings[0]);
        }
        else if (name == "Curves")
        {
            std::vector<double> nvertices;
            if (request.arguments.size() < 3 || !request.arguments[0].isString() ||
                !request.arguments[2].isString() || !arrayArgument(request, 1, nvertices))
            {
                fail(request, "Curves takes a type, vertex counts and a wrap");
                continue;
            }
            std::string const type = request.arguments[0].strings[0];
            bool const periodic = request.arguments[2].strings[0] == "periodic";
            int const step = stepStack.back();
            Counts counts;
            counts.uniform = static_cast<std::int64_t>(nvertices.size());
            // Both are summed over the curves, so they start at 0 instead of 1.
            counts.vertex = counts.varying = 0;
            for (double v : nvertices)
            {
                auto const n = static_cast<std::int64_t>(v);
                // An open cubic curve needs 4 vertices for its first segment and step more for
                // each further one: with step 3, 7 vertices give (7 - 4) / 3 + 1 = 2. A periodic
                // one wraps round and gives n / step. A curve that does not fit keeps 0, so its
                // varying parameters may be reported as well.
                std::int64_t segments = 0;
                if (type == "linear")
                    segments = periodic ? n : n - 1;
                else if (periodic ? n % step != 0 : n < 4 || (n - 4) % step != 0)
                    fail(request, "a cubic curve of " + std::to_string(n) + " vertices does not fit step " +
                                      std::to_string(step));
                else
                    segments = periodic ? n / step : (n - 4) / step + 1;
                counts.vertex += n;
                // Varying values sit at the ends of segments: an open curve has one more than it
                // has segments, and a closed one shares its first and last. With step 1, open
                // cubic curves of 4 and 5 vertices take 2 + 3 = 5.
                counts.varying += periodic ? segments : segments + 1;
            }
            counts.facevarying = counts.varying;
            parameters(request, 3, counts);
        }
        else if (name == "Points")
        {
            Counts counts;
            // Points states no count of its own, so this search for P has to run before the
            // parameter check. Six numbers in P make 2 points, and all four classes then take 2
            // values; without P they stay at 1.
            for (std::size_t a = 0; a + 1 < request.arguments.size(); a += 2)
                if (request.arguments[a].isString() && request.arguments[a].strings[0] == "P")
                    counts.uniform = counts.varying = counts.vertex = counts.facevarying =
                        static_cast<std::int64_t>(request.arguments[a + 1].size() / 3);
            parameters(request, 0, counts);
        }
        else if (name == "PointsGeneralPolygons")
        {
            std::vector<double> loops, sizes, indices;
            if (!arrayArgument(request, 0, loops) || !arrayArgument(request, 1, sizes) ||
                !arrayArgument(request, 2, indices))
                continue;
            // Each polygon gives its number of loops, each loop its number of vertices, and each
            // vertex an index: [1 1] with [4 3] needs 2 loop sizes and 7 indices.
            if (sum(loops) != static_cast<std::int64_t>(sizes.size()) ||
                sum(sizes) != static_cast<std::int64_t>(indices.size()))
                fail(request, "loop, vertex and index counts do not agree");
            Counts counts;
            counts.uniform = static_cast<std::int64_t>(loops.size());
            counts.vertex = counts.varying = maxPlusOne(indices);
            // One value per corner of a face, so a point that two faces share may have a different
            // value in each.
            counts.facevarying = static_cast<std::int64_t>(indices.size());
            parameters(request, 3, counts);
        }
        else if (name == "SubdivisionMesh")
        {
            std::vector<double> sizes, indices, ignored;
            if (request.arguments.empty() || !request.arguments[0].isString() || !arrayArgument(request, 1, sizes) ||
                !arrayArgument(request, 2, indices))
                continue;
            if (sum(sizes) != static_cast<std::int64_t>(indices.size()))
                fail(request, "vertex and index counts do not agree");
            // Tags: names, argument counts, integer and float arguments.
            if (request.arguments.size() < 7 || !request.arguments[3].array)
            {
                fail(request, "SubdivisionMesh takes four tag arrays");
                continue;
            }
            // The scheme, the two face arrays and the four tag arrays fill arguments 0 to 6, so
            // the parameters begin at 7. Uniform values go by face here.
            Counts counts;
            counts.uniform = static_cast<std::int64_t>(sizes.size());
            counts.vertex = counts.varying = maxPlusOne(indices);
            counts.facevarying = static_cast<std::int64_t>(indices.size());
            parameters(request, 7, counts);
        }
        else if (name == "ObjectInstance")
        {
            if (request.arguments.empty() || request.arguments[0].array)
                fail(request, "ObjectInstance takes a handle");
            parameters(request, 1, Counts());
        }
    }
    if (inMotion)
        out.push_back("a motion block is left open");
    // Outermost first. These carry no line number, since the fault shows only at the end of the
    // text.
    for (std::string const& open : blocks)
        out.push_back(open + " is left open");
    return out;
}

} // namespace RibCheck
