// Shared by the cache file and cache manager tests: a scratch directory, a
// container that uses every part of the file layout, and a deep comparison.
#pragma once

#include "geometry/zkGeoContainer.h"

#include <memory>
#include <string>
#include <vector>

#include <sys/types.h>

namespace CacheTest
{

// A fresh directory under the system's temporary directory, removed with the object.
class ScratchDir
{
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(ScratchDir const&) = delete;
    ScratchDir& operator=(ScratchDir const&) = delete;

    std::string const& path() const { return m_path; }
    std::string file(std::string const& name) const { return m_path + "/" + name; }
    // Names of the entries in the directory, sorted.
    std::string listing() const;

private:
    std::string m_path;
};

// Objects of every geometry type; attributes of every element type and every
// detail type; static and time-keyed attributes with several samples, an
// empty sample, an attribute empty at its current time but not at others, an
// attribute without samples, a hidden attribute; metadata, world transforms
// and a node-properties document. value shifts every stored number.
std::shared_ptr<ZK::GeoContainer> richContainer(float value = 0.0f);

// A small mesh-like container: one object "obj" whose "P" holds n points.
std::shared_ptr<ZK::GeoContainer> smallContainer(int n, float value);

// Empty when a and b hold the same UUID, document and objects (order, names,
// types, ids, UUIDs, metadata) with the same visible attributes (types,
// temporal and detail types, flags, sample times and values); otherwise the
// first difference.
std::string difference(ZK::GeoContainer const& a, ZK::GeoContainer const& b);

std::string readBytes(std::string const& path);
void writeBytes(std::string const& path, std::string const& bytes);

// Write scenarios run in a process of their own, to be killed or to fail at
// exit. startScenario runs the test named test ("Suite.Name") of this program
// with folder in QUOR_WRITE_SAFETY_DIR and its output in log, and answers the
// process id; everything the child needs is made before the fork.
pid_t startScenario(std::string const& test, std::string const& folder, std::string const& log);
// The exit status of a finished scenario; -1 when it did not exit normally.
int finishScenario(pid_t pid);
// QUOR_WRITE_SAFETY_DIR; empty when the test does not run as a scenario.
std::string scenarioFolder();
// The names in folder that are temporaries of whole-or-nothing writes.
std::vector<std::string> temporaries(std::string const& folder);
// Starts the scenario test, which writes folder/targetName over and over,
// waits until its temporary of that target exists and kills it with SIGKILL;
// true when it was caught in the middle of a write.
bool killWriterMidWrite(std::string const& test, std::string const& folder, std::string const& targetName);

} // namespace CacheTest
