// zkQuorCacheInfo: prints what a geometry cache file holds and what the
// registered node types offer. --help lists the options.
#include <exception>
#include <iostream>
#include <string>

#include "foundation/zkLog.h"
#include "zkQuorCacheInfo.h"

int main(int argc, char* argv[])
{
    // Standard output carries the answer alone (a hash, a box, a list), so
    // that scripts can read it: messages go with the errors.
    ZK::Log::instance()->setMessagesToStandardError(true);
    try
    {
        int const status = ZK::CacheInfo::run(argc, argv, std::cout, std::cerr);
        // What was printed is the answer: a full disk or a closed pipe that
        // took none of it is a failure, not a quiet success.
        std::cout.flush();
        if (!std::cout)
        {
            std::cerr << "zkQuorCacheInfo: could not write to standard output\n";
            return 1;
        }
        return status;
    }
    catch (std::exception const& e)
    {
        ZK_LOG_ERROR(std::string("zkQuorCacheInfo: ") + e.what());
    }
    catch (...)
    {
        ZK_LOG_ERROR("zkQuorCacheInfo: unexpected failure");
    }
    return 1;
}
