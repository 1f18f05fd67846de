#pragma once

#include <string>

namespace ZK
{

// Writing a file so that it replaces its target whole or not at all: the
// content goes to a temporary file beside the target, which is synced and
// renamed over the target, and the folder is synced after the rename, so
// that a crash or a power loss leaves the old file or the new one.
//
// Temporaries are named "<target name>.quortmp-<pid>-<random>": two writers,
// in one process or in several, never share one, and a later write to the
// same target recognises and removes those that killed writers left behind
// (a temporary whose process no longer runs).
//
// A symbolic link target is followed: the file it names is replaced and the
// link stays. A target that exists and is no regular file (a device such as
// /dev/null or /dev/stdout, a pipe) is written in place: its "temporary" is
// the target itself, which commit leaves where it is and discard never
// removes.
namespace FileReplace
{

// The marker between the target's name and the writer's tag.
extern char const* const kTemporaryMarker;   // ".quortmp-"

// A fresh temporary name for target, in the folder of the file it lands in.
// Removes first the temporaries of target whose writing process is gone. For
// a target written in place, the target itself.
std::string temporaryFor(std::string const& target);

// Whether a write to target goes straight into it (a device, a pipe).
bool writesInPlace(std::string const& target);

// Removes the temporaries of target left by processes that no longer run;
// answers how many were removed.
int removeStaleTemporaries(std::string const& target);

// Syncs the written temporary, renames it over target and syncs the folder.
// On failure the temporary is removed, target is left as it was and problem
// says what went wrong.
bool commit(std::string const& temporary, std::string const& target, std::string& problem);

// Removes a temporary that will not be committed; missing files are fine.
void discard(std::string const& temporary);

} // namespace FileReplace
} // namespace ZK
