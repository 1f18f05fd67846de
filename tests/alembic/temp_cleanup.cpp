// Removes the temporary files of the test run when it ends.
#include "AlembicTestUtil.h"

namespace {

class TempCleanup : public ::testing::Environment
{
public:
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove_all(abctest::tempRoot(), ec);
    }
};

const auto* const kCleanup = ::testing::AddGlobalTestEnvironment(new TempCleanup);

}  // namespace
