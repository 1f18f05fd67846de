// zkQuorCacheInfo: prints what a geometry cache file holds and what the
// registered node types offer. --help lists the options.
#include <exception>
#include <iostream>
#include <string>

#include "foundation/zkLog.h"
#include "zkQuorCacheInfo.h"

int main(int argc, char* argv[])
{
    try
    {
        return ZK::CacheInfo::run(argc, argv, std::cout, std::cerr);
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
