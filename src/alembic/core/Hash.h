#pragma once
// The two digests the file format uses: MurmurHash3 x64-128 (seed 0) for the
// keys of stored samples, SpookyHash V2 128-bit (seeds 0, 0) for the content
// hashes of properties and objects. The first is the system's own content
// hash (foundation/zkMurmurHash.h) fed once from its zero state.

#include "alembic/Util.h"

namespace Alembic {
namespace Util {

Digest murmur3Key(const void* data, size_t numBytes);
Digest spookyHash(const void* data, size_t numBytes);
// The two first outputs of SpookyHash V2's four-word final mix, used to fold
// one sample digest d into the running sample hash a.
void spookyShortEnd(uint64_t& a0, uint64_t& a1, uint64_t d0, uint64_t d1);

}  // namespace Util
}  // namespace Alembic
