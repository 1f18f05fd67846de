// The graph scripting command "zkQuorGraph": reads and edits the graph
// description of one shape node, one action per call.
#pragma once

#include <stdexcept>
#include <string>

#include <maya/MArgList.h>
#include <maya/MPxCommand.h>
#include <maya/MStatus.h>
#include <maya/MSyntax.h>

namespace ZK
{

// An error of the command: reported in its dispatch, the command then fails.
class QuorGraphCommandError : public std::runtime_error
{
public:
    explicit QuorGraphCommandError(std::string const& text) : std::runtime_error(text) {}
    bool report = true;
};

} // namespace ZK

class zkQuorGraphCommand : public MPxCommand
{
public:
    MStatus doIt(MArgList const& args) override;

    static void* creator();
    static MSyntax newSyntax();
};
