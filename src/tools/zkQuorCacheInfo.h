#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include <Imath/ImathBox.h>

class zkQuorApplicationContext;
class zkQuorGraph;

namespace ZK
{
class GeoContainer;
class GeoObject;
struct ParameterInfo;

// The cache inspection tool: answers questions about a geometry cache file
// (its graph's hash, textures, bounding boxes, results as text) and about the
// registered node and sampler types. run() is the whole program; the other
// functions are its steps, usable on their own. Answers go to the given
// stream, errors through the logger.
namespace CacheInfo
{

// Names of the parameter type codes 0 to 8, as listings print them.
extern char const* const ParameterTypeNames[9];
// The listed name of a type code; "unknown" for a code outside the table.
char const* listedTypeName(int code);

// One parameter line: name, type name and default. Nothing for a hidden
// parameter or one without a name.
void printParameterInfo(ParameterInfo const& info, std::ostream& out);
// Resolves "nodetype.parameter" and prints that parameter's line. False,
// after logging why, when the query is malformed or names no visible type or
// no parameter of it.
bool printParameterInfo(std::string const& query, std::ostream& out);

// The names of the visible registered types, one a line, in registry order.
void printNodeTypes(std::ostream& out);
// The visible parameters of a type: their names, or their full lines when
// detailed. False, after logging, for an unknown or hidden type.
bool printParameters(std::string const& typeName, bool detailed, std::ostream& out);

// A box as "(min) (max)" in Imath's vector form, with a line end.
void printBox(Imath::Box3f const& box, std::ostream& out);

// The graph's static hash at a time, folded to 32 bits. Sets the graph's
// sample time.
std::uint32_t graphHashAt(zkQuorGraph& graph, float time);

// "name file" for each texture node at the top level of the graph.
void printTextures(zkQuorGraph const& graph, std::ostream& out);

// Union of the result boxes of the graph executed at each sample time, with
// the finishing pass. A sample without a result is reported on err and
// skipped. With `progress`, each sample is announced there before it runs.
// Answers how many samples gave a result.
int computeBoundingBox(std::shared_ptr<zkQuorGraph> const& graph,
                       std::shared_ptr<zkQuorApplicationContext> const& context,
                       std::vector<float> const& samples, Imath::Box3f& box, std::ostream& err,
                       std::ostream* progress = nullptr);

// The box the cache stores in its "boundingBox_information" object, or else
// the box of its input objects.
Imath::Box3f storedBoundingBox(GeoContainer const& inputs);

// One result object as text: its name, its transform, then each attribute
// name in ascending byte order with the values of float and vector
// attributes at their current time.
void printObject(GeoObject const& object, std::ostream& out);

// Executes the graph at each sample time and writes every result object,
// its transform and its float and vector values as text to out. Progress as
// above; `objects`, when given, is increased by the objects written, and
// `box`, when given, becomes the box of every result's points. Answers how
// many samples gave a result.
int writeResults(std::shared_ptr<zkQuorGraph> const& graph,
                  std::shared_ptr<zkQuorApplicationContext> const& context, std::vector<float> const& samples,
                  std::ostream& out, std::ostream& err, std::ostream* progress = nullptr,
                  std::size_t* objects = nullptr, Imath::Box3f* box = nullptr);

// Why the results of the samples of the cache at path (how many gave one,
// and the box of their points) are no answer, the same for every mode that
// evaluates: a sample without a result, or no point in any result. Empty
// when they are.
std::string resultsRefusal(std::string const& path, int results, std::size_t samples, Imath::Box3f const& box);

// What a run asks of a cache file; the modes in the order they are tried.
struct CacheRequest
{
    std::string path;
    bool hash = false;             // hashAt, with hashTime
    float hashTime = 0.0f;
    bool textures = false;
    bool setDensity = false;       // density, with density
    float density = 1.0f;
    std::vector<float> samples{0.0f};
    bool boundingBox = false;
    bool fastBoundingBox = false;
    bool ascii = false;            // asciiout, with asciiPath
    std::string asciiPath;
    bool progress = false;         // announce each sample on the error stream (a terminal)
};

// Loads the cache file (its path resolved as stored paths are) as a graph
// and answers the request: the hash alone, else the textures alone, else the
// evaluated box, the stored box and the text dump, each when asked. Answers
// the exit status: 1 when the file is missing, a folder or cannot be loaded,
// when the density is not above 0, when a time it would use is not finite or
// outside the frame range, when the text file would overwrite the input, when
// a box is asked for and there are no points to give one, or when the text
// file cannot be written whole (a sample without a result). A text file is
// written through a temporary file and replaces an existing one only whole;
// what it holds (samples, objects, bytes) is then said on err.
int inspectCache(CacheRequest const& request, std::ostream& out, std::ostream& err);

// How the program is called, as printed for a command line it cannot use.
void printUsage(std::ostream& out);

// The program: parses the command line, runs the first mode it asks for and
// answers the exit status: 0 success, 1 failure, 2 a command line that asks
// for nothing or that the parser rejects (the usage is then printed on err).
int run(int argc, char const* const argv[], std::ostream& out, std::ostream& err);

} // namespace CacheInfo
} // namespace ZK
