// Environment, file-system and scene-file services of the stand-in host.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <maya/MCommonSystemUtils.h>
#include <maya/MFileIO.h>
#include <maya/MObjectHandle.h>

#include <quorhost/QuorHostControl.h>

#include "QuorHostScene.h"

namespace QuorHost
{

// Returned by reference because setCurrentFile assigns through it. The local static is built on
// the first call, so it is ready even for callers in other static initialisers.
std::string& currentFileName()
{
    static std::string name;
    return name;
}

} // namespace QuorHost

using QuorHost::currentFileName;

MString MCommonSystemUtils::getEnv(MString const& variable, MStatus* status)
{
    if (status)
        *status = MStatus::kSuccess;
    // getenv gives null for an unset variable, so unset and set-to-empty both come back as an
    // empty string with success.
    char const* value = std::getenv(variable.asChar());
    return MString(value ? value : "");
}

MStatus MCommonSystemUtils::putEnv(MString const& variable, MString const& value)
{
    if (variable.isEmpty())
        return MStatus::kInvalidParameter;
    // The 1 makes setenv replace an existing value.
    return ::setenv(variable.asChar(), value.asChar(), 1) == 0 ? MStatus::kSuccess : MStatus::kFailure;
}

MStatus MCommonSystemUtils::makeDirectory(MString const& path)
{
    if (path.isEmpty())
        return MStatus::kInvalidParameter;
    std::error_code error;
    // An existing directory makes this return false without an error, so the outcome is judged by
    // the error code and is_directory instead.
    std::filesystem::create_directories(path.asChar(), error);
    return !error && std::filesystem::is_directory(path.asChar(), error) ? MStatus::kSuccess : MStatus::kFailure;
}

MString MFileIO::currentFile()
{
    if (!currentFileName().empty())
        return MString(currentFileName().c_str());
    std::error_code error;
    // With no scene named, a working directory of /work gives /work/untitled; if it cannot be
    // read, plain "untitled".
    std::filesystem::path const folder = std::filesystem::current_path(error);
    return MString((error ? std::filesystem::path("untitled") : folder / "untitled").string().c_str());
}

bool MObjectHandle::isValid() const
{
    // Objects that resolve to a scene node follow its alive flag, so a non-null object can still
    // be invalid.
    if (QuorHost::Handles::node(m_object))
        return QuorHost::Handles::node(m_object)->alive;
    return !m_object.isNull();
}

namespace QuorHost
{

void setCurrentFile(std::string const& path)
{
    currentFileName() = path;
}

} // namespace QuorHost
