// Running lines of the stand-in host's command language in the tests.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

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
