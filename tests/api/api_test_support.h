// Shared by the public library's tests: example caches written by the
// example's cache writer (with the bundled graph, or a variant of it), and a
// digest of a result read through the public views.
#pragma once

#include <map>
#include <memory>
#include <string>

#include <zkQuorExternal.h>

#include "tools_test_support.h"

namespace ApiTest
{

using ToolsTest::Run;
using ToolsTest::ScratchDir;
using ToolsTest::runProgram;
using ToolsTest::shellWord;

// The bundled graph description with each key's text replaced by its value.
std::string exampleGraph(std::map<std::string, std::string> const& replacements = {});

// Writes the example scene with that graph description as
// <dir>/<name>/example.fur and answers its path.
std::string writeExampleCache(ScratchDir const& dir, std::string const& name,
                              std::map<std::string, std::string> const& replacements = {});

// Every object of the container with its name, type, detail counts and, per
// attribute, element type and each stored sample's time and bytes; objects
// and attributes in name order. Two results with equal digests hold the same
// geometry (UUIDs aside).
std::string digest(Quor::V1::GeoContainer const& container);

// The number of strands of the only fibres object of a result; -1 without one.
long strandCount(Quor::V1::ExecutionResult const& result);

} // namespace ApiTest
