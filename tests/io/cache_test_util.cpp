/*
 * Builds geometry containers with predictable contents, compares two of them in depth, and runs
 * tests of this program as child processes that can be killed during a write. The builders derive
 * attribute values from a seed number through make and values, so equal arguments give equal
 * sample data. difference walks container, objects, attributes and samples from the outside in and
 * stops at the first mismatch; each level checks what the next one relies on. For scenarios,
 * startScenario forks and executes the program again, the folder travels through an environment
 * variable that scenarioFolder reads in the child, and finishScenario has to follow to collect the
 * process.
 */
#include "cache_test_util.h"
#include <pugixml.hpp>

#include "foundation/zkFileReplace.h"

#include <boost/uuid/uuid_io.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ZK;
using namespace ZK::AttributeTypes;

namespace CacheTest
{

ScratchDir::ScratchDir()
{
    std::random_device random;
    for (;;)
    {
        // create_directory returns false when the name is already taken, which leads to another
        // random name, so a directory is never shared with another run. Other failures throw, so
        // the loop does not spin on an unusable temporary directory.
        std::filesystem::path candidate = std::filesystem::temp_directory_path() /
                                          ("quor-cache-test-" + std::to_string(random()) + std::to_string(random()));
        if (std::filesystem::create_directory(candidate))
        {
            m_path = candidate.string();
            return;
        }
    }
}

ScratchDir::~ScratchDir()
{
    // The overload taking an error code is used because an exception leaving a destructor would
    // end the test program.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

std::string ScratchDir::listing() const
{
    std::vector<std::string> names;
    for (auto const& entry : std::filesystem::directory_iterator(m_path))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no defined order; sorting lets tests compare the result with a fixed
    // text such as "a.fur b.fur".
    std::sort(names.begin(), names.end());
    std::string text;
    for (auto const& name : names)
        text += (text.empty() ? "" : " ") + name;
    return text;
}

namespace
{

template <typename T> T make(float v);
// Gives negative and positive integers: 0 becomes -3 and 1 becomes 4.
template <> int make<int>(float v) { return static_cast<int>(v * 7.0f) - 3; }
template <> float make<float>(float v) { return v * 0.5f + 0.25f; }
template <> Imath::V3f make<Imath::V3f>(float v) { return Imath::V3f(v, -v, v * 2.0f + 1.0f); }
template <> Imath::C3f make<Imath::C3f>(float v) { return Imath::C3f(v * 0.1f, 0.5f, 1.0f - v); }
// Sets an element outside the translation as well, so a matrix restored from its translation alone
// would differ: 2 gives the translation (2, 3, 4) and 0.5 at [0][1].
template <> Imath::M44f make<Imath::M44f>(float v)
{
    Imath::M44f m;
    m.setTranslation(Imath::V3f(v, v + 1.0f, v + 2.0f));
    m[0][1] = v * 0.25f;
    return m;
}

// Element i is made from seed + i, so neighbours differ and a shifted or reordered array shows:
// values<float>(3, 1) is 0.75, 1.25, 1.75.
template <typename T>
std::vector<T> values(std::size_t n, float seed)
{
    std::vector<T> out;
    for (std::size_t i = 0; i < n; ++i)
        out.push_back(make<T>(seed + static_cast<float>(i)));
    return out;
}

// One static and one time-keyed attribute of element type T per detail type.
template <typename T>
void addEveryDetail(GeoObject& object, std::string const& prefix, float value)
{
    // The detail type's number also sets the element counts and the seeds, which keeps the
    // attributes distinct. For detail 2 and value 0, the static sample has 2 elements seeded from
    // 2; the keyed ones have 3, 3 and 4 elements seeded from 20, 21 and 22. The loop relies on the
    // detail types being consecutive numbers.
    for (int detail = Constant; detail <= Set; ++detail)
    {
        auto still = std::make_shared<Attribute<T>>(static_cast<DetailType>(detail), Static);
        still->writable(0.0f) = values<T>(std::size_t(detail), value + detail);
        object.AttributeContainer::addAttribute(prefix + "_static_" + std::to_string(detail), still);

        auto keyed = std::make_shared<Attribute<T>>(static_cast<DetailType>(detail), Dynamic);
        keyed->writable(1.0f) = values<T>(std::size_t(detail) + 1, value + 10.0f * detail);
        keyed->writable(1.5f) = values<T>(std::size_t(detail) + 1, value + 10.0f * detail + 1.0f);
        keyed->writable(2.0f) = values<T>(std::size_t(detail) + 2, value + 10.0f * detail + 2.0f);
        // Leaves the current time on the middle sample, not on the one written last.
        keyed->setTime(1.5f);
        object.AttributeContainer::addAttribute(prefix + "_keyed_" + std::to_string(detail), keyed);
    }
}

} // namespace

std::shared_ptr<GeoContainer> richContainer(float value)
{
    auto container = std::make_shared<GeoContainer>();
    pugi::xml_node graph = container->getNodeProperties().append_child("quor-graph");
    graph.append_attribute("version") = 2;
    pugi::xml_node node = graph.append_child("node");
    // The name and the text below hold characters that XML must escape, plus a two-byte UTF-8
    // character, so a round trip has to preserve both.
    node.append_attribute("name") = "Grow & <Scatter>";
    node.append_child(pugi::node_pcdata).set_value("some \"text\" \xC3\xA9");

    char const* const names[] = {"none",  "mesh",   "nurbs",   "particles", "fibres", "strands",
                                 "subd",  "curves", "instance", "feather",  "braid"};
    // Added out of name order, so that the order has to come from the ids.
    int const order[] = {4, 1, 10, 0, 7, 3, 9, 2, 8, 5, 6};
    for (int code : order)
    {
        // The code serves as index into names and as geometry type, so the two must stay in step:
        // the first pass makes "fibres" with type 4.
        auto object = std::make_shared<GeoObject>(names[code], static_cast<GeometryType>(code));
        object->setMetaDataInt("index", code);
        object->setMetaDataString("label", std::string("object ") + names[code]);
        object->setMetaDataVector("colour", Imath::V3f(value, 1.0f, 2.0f));
        object->setXform(make<Imath::M44f>(value + static_cast<float>(code)));
        // Two of the objects carry the full set of element and detail types; the rest get just the
        // attributes below.
        if (code == 1 || code == 4)
        {
            addEveryDetail<int>(*object, "i", value);
            addEveryDetail<float>(*object, "f", value);
            addEveryDetail<Imath::V3f>(*object, "v", value);
            addEveryDetail<Imath::M44f>(*object, "m", value);
            addEveryDetail<Imath::C3f>(*object, "c", value);
        }
        // Created with no elements; the assignments size each sample. With value 0, the third
        // point is (2, -2, 5) at time 0 and (3, -3, 7) at time 1.
        auto points = object->addAttribute<Imath::V3f>("P", Vertex, 0, Dynamic);
        points->writable(0.0f) = values<Imath::V3f>(3, value);
        points->writable(1.0f) = values<Imath::V3f>(3, value + 1.0f);

        // Empty at its current time, holding elements at another.
        auto sparse = std::make_shared<Attribute<float>>(Uniform, Dynamic);
        sparse->writable(0.0f) = {};
        sparse->writable(2.0f) = values<float>(4, value);
        sparse->setTime(0.0f);
        object->AttributeContainer::addAttribute("sparse", sparse);

        // Has a sample at time 0 that holds no elements, unlike "noSamples" below, which has no
        // sample at all.
        auto empty = std::make_shared<Attribute<int>>(Face, Static);
        empty->writable(0.0f) = {};
        object->AttributeContainer::addAttribute("emptyStatic", empty);

        auto none = std::make_shared<Attribute<Imath::C3f>>(Vertex, Dynamic);
        object->AttributeContainer::addAttribute("noSamples", none);

        auto set = std::make_shared<Attribute<int>>(Set, Static);
        set->writable(0.0f) = {0, 2, 5};
        set->setFlags(FaceSet);
        object->AttributeContainer::addAttribute("faces_left", set);

        auto hidden = std::make_shared<Attribute<float>>(Constant, Static);
        hidden->writable(0.0f) = {1.0f};
        hidden->setFlags(Hidden);
        object->AttributeContainer::addAttribute("secret", hidden);
        container->addObject(object);
    }
    return container;
}

// Point i is (value, i, 0), and value is also stored in the node properties. Containers with equal
// n and different values therefore have the same number of points but different contents.
std::shared_ptr<GeoContainer> smallContainer(int n, float value)
{
    auto container = std::make_shared<GeoContainer>();
    container->getNodeProperties().append_child("quor-graph").append_attribute("value") = value;
    auto object = std::make_shared<GeoObject>("obj", GeometryType::Mesh);
    auto points = object->addAttribute<Imath::V3f>("P", Vertex, n, Static);
    for (int i = 0; i < n; ++i)
        points->writable(0.0f)[std::size_t(i)] = Imath::V3f(value, float(i), 0.0f);
    container->addObject(object);
    return container;
}

namespace
{

// Documents are compared as saved text, so the order of nodes and attributes counts too.
std::string documentText(pugi::xml_document const& document)
{
    std::ostringstream stream;
    document.save(stream, "\t");
    return stream.str();
}

// Both attributes must really hold elements of type T, because the casts are unchecked;
// compareAttribute makes sure of it by comparing type() first.
template <typename T>
std::string compareSamples(AttributeBase const& a, AttributeBase const& b)
{
    auto const& x = static_cast<Attribute<T> const&>(a);
    auto const& y = static_cast<Attribute<T> const&>(b);
    std::vector<float> tx, ty;
    x.getSampleTimes(tx);
    y.getSampleTimes(ty);
    if (tx != ty)
        return "sample times differ";
    for (float t : tx)
    {
        // The lookups need no check for a missing entry: t comes from the sample times, which were
        // just found equal on both sides.
        auto const& vx = x.m_samples.find(t)->second;
        auto const& vy = y.m_samples.find(t)->second;
        if (vx.size() != vy.size())
            return "sample at " + std::to_string(t) + " has " + std::to_string(vy.size()) + " elements, not " +
                   std::to_string(vx.size());
        // Compares bytes, not numbers: 0.0 and -0.0 differ, while NaNs with the same bits match.
        // Empty samples are skipped because data() may then be null, which memcmp does not accept.
        if (!vx.empty() && std::memcmp(vx.data(), vy.data(), vx.size() * sizeof(T)) != 0)
            return "sample at " + std::to_string(t) + " differs";
    }
    return {};
}

std::string compareAttribute(AttributeBase const& a, AttributeBase const& b)
{
    if (a.type() != b.type())
        return "element type";
    if (a.temporalType() != b.temporalType())
        return "temporal type";
    if (a.detailType() != b.detailType())
        return "detail type";
    if (a.flags() != b.flags())
        return "flags";
    switch (a.type())
    {
    case Int: return compareSamples<int>(a, b);
    case Float: return compareSamples<float>(a, b);
    case Vector: return compareSamples<Imath::V3f>(a, b);
    case Matrix: return compareSamples<Imath::M44f>(a, b);
    case Color: return compareSamples<Imath::C3f>(a, b);
    }
    return "unknown type";
}

} // namespace

// Treats a as the expected side and b as the one under test, and words its messages that way: one
// object in a and two in b give "object count 2 instead of 1".
std::string difference(GeoContainer const& a, GeoContainer const& b)
{
    if (a.getUUID() != b.getUUID())
        return "container UUID";
    if (documentText(a.getNodeProperties()) != documentText(b.getNodeProperties()))
        return "node properties";
    if (a.numObjects() != b.numObjects())
        return "object count " + std::to_string(b.numObjects()) + " instead of " + std::to_string(a.numObjects());
    for (std::size_t i = 0; i < a.numObjects(); ++i)
    {
        auto x = a.getObject(int(i));
        auto y = b.getObject(int(i));
        std::string const where = "object " + std::to_string(i) + " (" + x->getName() + "): ";
        if (x->getName() != y->getName())
            return where + "name " + y->getName();
        if (x->getGeometryType() != y->getGeometryType())
            return where + "geometry type";
        if (x->getObjectId() != y->getObjectId())
            return where + "id";
        if (x->getUUID() != y->getUUID())
            return where + "UUID";
        if (documentText(x->getMetaData()) != documentText(y->getMetaData()))
            return where + "metadata";
        std::vector<std::string> nx, ny;
        x->attributeList(nx);
        y->attributeList(ny);
        // Equal name lists are needed before the loop below, which looks up each name in both
        // objects and dereferences the results.
        if (nx != ny)
            return where + "attribute names";
        for (auto const& name : nx)
        {
            std::string const problem = compareAttribute(*x->getAttribute(name), *y->getAttribute(name));
            // Reads, for example, "object 0 (obj): attribute P: sample at 0.000000 has 4 elements,
            // not 3".
            if (!problem.empty())
                return where + "attribute " + name + ": " + problem;
        }
    }
    return {};
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string readBytes(std::string const& path)
{
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

void writeBytes(std::string const& path, std::string const& bytes)
{
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream << bytes;
}

pid_t startScenario(std::string const& test, std::string const& folder, std::string const& log)
{
    std::string const filter = "--gtest_filter=" + test;
    std::string const variable = "QUOR_WRITE_SAFETY_DIR=" + folder;
    // Holds bare pointers into the process environment and into variable, so that string has to
    // live until execve has run.
    std::vector<char*> environment;
    for (char** entry = environ; *entry; ++entry)
        environment.push_back(*entry);
    environment.push_back(const_cast<char*>(variable.c_str()));
    environment.push_back(nullptr);
    // Linux's link to the running executable; the child resolves it to the same test program,
    // whatever the working directory is.
    char const* program = "/proc/self/exe";
    char* const arguments[] = {const_cast<char*>(program), const_cast<char*>(filter.c_str()), nullptr};
    pid_t const pid = ::fork();
    if (pid == 0)
    {
        // From fork to execve the child makes just plain system calls, since another thread of the
        // parent could have held the heap lock at the fork. The descriptor closes on exec, but its
        // copies at 1 and 2 stay open and carry output to the log.
        int const fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0 && ::dup2(fd, 1) >= 0 && ::dup2(fd, 2) >= 0)
            ::execve(program, arguments, environment.data());
        ::_exit(127);
    }
    return pid;
}

// Blocks until the process ends and reaps it. A process killed by a signal gives -1, not its
// signal number.
int finishScenario(pid_t pid)
{
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string scenarioFolder()
{
    char const* folder = std::getenv("QUOR_WRITE_SAFETY_DIR");
    return folder ? folder : "";
}

std::vector<std::string> temporaries(std::string const& folder)
{
    std::vector<std::string> names;
    for (auto const& entry : std::filesystem::directory_iterator(folder))
    {
        // Uses just the name and never opens the entry, so a temporary that vanishes while its
        // writer is running does no harm.
        std::string const name = entry.path().filename().string();
        if (name.find(FileReplace::kTemporaryMarker) != std::string::npos)
            names.push_back(name);
    }
    return names;
}

bool killWriterMidWrite(std::string const& test, std::string const& folder, std::string const& targetName)
{
    pid_t const writer = startScenario(test, folder, folder + "/writer.log");
    // A failed fork must not go further: kill with -1 would signal every process this one may
    // signal.
    if (writer <= 0)
        return false;
    // exec keeps the process id, so this prefix tells the writer's temporaries from those of other
    // processes. The closing "-" stops process 123 from matching a temporary of process 1234.
    std::string const own = targetName + FileReplace::kTemporaryMarker + std::to_string(writer) + "-";
    auto writing = [&] {
        for (std::string const& name : temporaries(folder))
            if (name.rfind(own, 0) == 0)
                return true;
        return false;
    };
    // Bounds the wait if no temporary ever appears; the writer is still killed and reaped
    // afterwards.
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!writing() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ::kill(writer, SIGKILL);
    // Waits until the writer is gone, so the folder no longer changes under the last check. That
    // check is needed because the writer may have finished its write between the last poll and the
    // kill; the result is then false.
    finishScenario(writer);
    return writing();
}

} // namespace CacheTest
