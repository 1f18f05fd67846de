#pragma once

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid.hpp>
#include <tbb/enumerable_thread_specific.h>

#include <string>

namespace ZK
{

// One random UUID generator per thread, made on a thread's first use. Every
// geometry object, container and graph element draws its version-4 UUID from
// the calling thread's generator, so no lock is needed.
struct uuidGenerator
{
    static tbb::enumerable_thread_specific<boost::uuids::random_generator_pure> m_oRandomGen;

    // A fresh random version-4 UUID from the calling thread's generator.
    static boost::uuids::uuid generate() { return m_oRandomGen.local()(); }
};

// Reads exactly the canonical text form, 8-4-4-4-12 hexadecimal digits of
// either case; false, with uuid unchanged, for any other text.
bool parseCanonicalUuid(std::string const& text, boost::uuids::uuid& uuid);

} // namespace ZK
