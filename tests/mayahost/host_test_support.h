// Running lines of the stand-in host's command language in the tests.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include <maya/MGlobal.h>

#include <quorhost/QuorHostControl.h>

// Runs a command; a failure fails the test. Answers the command's result.
inline std::string hostRun(std::string const& command)
{
    MString result;
    MStatus const status = MGlobal::executeCommand(MString(command), result);
    EXPECT_TRUE(status == MStatus::kSuccess) << command << ": " << status.errorString();
    return result.str();
}

// Whether the command fails and shows an error holding the text.
inline bool hostFails(std::string const& command, std::string const& error)
{
    QuorHost::clearDisplay();
    MStatus const status = MGlobal::executeCommand(MString(command));
    std::vector<std::string> const& errors = QuorHost::displayedErrors();
    bool const shown = std::any_of(errors.begin(), errors.end(),
                                   [&](std::string const& e) { return e.find(error) != std::string::npos; });
    EXPECT_TRUE(shown) << command << " should show \"" << error << "\"; shown: "
                       << (errors.empty() ? std::string("nothing") : errors.back());
    return status != MStatus::kSuccess && shown;
}

// A folder of this test program's own for the files a test writes, so that two
// suites running at once never share a file name. Removed when the program ends.
inline std::string const& hostScratchFolder()
{
    // Never destroyed, so that the removal at exit can still read it.
    static std::string const* const folder = [] {
        auto const* path = new std::string(
            (std::filesystem::path(::testing::TempDir()) / ("quor_host_" + std::to_string(::getpid()))).string());
        std::filesystem::create_directories(*path);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(hostScratchFolder(), ignored);
        });
        return path;
    }();
    return *folder;
}
