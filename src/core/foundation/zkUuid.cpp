#include "foundation/zkUuid.h"

namespace ZK
{

tbb::enumerable_thread_specific<boost::uuids::random_generator_pure> uuidGenerator::m_oRandomGen;

} // namespace ZK
