/*
 * Runs the motion steps of one shape-node instance through the shared sample executor, which
 * merges each step into result and returns the names of samples it left out. Those names go to the
 * Redshift log as warnings.
 */
#include "zkQuorRedshiftContext.h"

#include <sstream>
#include <string>

#include <redshift.h>

#include "execution/zkQuorGraphExecution.h"
#include "strands/zkQuorData.h"
#include "zkQuorRenderCommon.h"

zkQuorRedshiftContext::zkQuorRedshiftContext() = default;

zkQuorRedshiftContext::~zkQuorRedshiftContext() = default;

void zkQuorRedshiftContext::reserveAttributes()
{
    for (char const* name :
         {"numFaceVertices", "vertexId", "numVertices", "width", "s", "t", "N", "P", "Pundef", "feather_u", "feather_v"})
        reservedAttributes.insert(name);
}

void zkQuorRedshiftContext::addSample(std::shared_ptr<zkQuorGraphExecution> execution, float time)
{
    if (!execution)
        return;
    // shared_from_this needs the context to be owned by a shared_ptr already; otherwise it throws
    // std::bad_weak_ptr.
    for (std::string const& name : QuorRender::executeSample(*execution, shared_from_this(), time, result))
    {
        std::ostringstream text;
        text << "zkQuor: samples of " << name << " at time " << time
             << " left out: their element counts differ from the first motion step's";
        RS_Log_Warning(text.str().c_str());
    }
    sampleTimes.push_back(time);
}
