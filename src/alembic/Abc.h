#pragma once
// Our archive library for the Alembic file format on the Ogawa back end:
// the object and property layer. Include "alembic/AbcGeom.h" for the
// geometry schemas.
//
// Namespaces mirror the usual layout: Alembic::Util (basic types and the
// exception), Alembic::AbcCoreAbstract (time samplings), Alembic::Abc
// (archives, objects, properties), Alembic::AbcGeom (schemas).
//
// Error reporting: every failure is reported by throwing
// Alembic::Util::Exception (derived from std::runtime_error) with a message
// saying what went wrong. Malformed or truncated files never crash and never
// read outside the file: the structure is checked when an archive is opened,
// and every sample read checks its offsets and sizes. Use
// Alembic::Abc::IFactory::getArchive to open an archive without exceptions.
//
// Threads: a reading archive and its handles may be read from several
// threads at once; a writing archive and its handles are used by one thread.

#include "alembic/Abc/Foundation.h"
#include "alembic/Abc/IArchive.h"
#include "alembic/Abc/OArchive.h"

namespace Alembic {
namespace Abc {

#define ALEMBIC_PROPERTY_TYPEDEFS(TRAITS, NAME)                                      \
    using I##NAME##Property = ITypedScalarProperty<TRAITS>;                          \
    using O##NAME##Property = OTypedScalarProperty<TRAITS>;                          \
    using I##NAME##ArrayProperty = ITypedArrayProperty<TRAITS>;                      \
    using O##NAME##ArrayProperty = OTypedArrayProperty<TRAITS>;                      \
    using NAME##ArraySample = TypedArraySample<TRAITS>;                              \
    using NAME##ArraySamplePtr = std::shared_ptr<NAME##ArraySample>;

ALEMBIC_PROPERTY_TYPEDEFS(BooleanTPTraits, Bool)
ALEMBIC_PROPERTY_TYPEDEFS(Uint8TPTraits, UChar)
ALEMBIC_PROPERTY_TYPEDEFS(Int8TPTraits, Char)
ALEMBIC_PROPERTY_TYPEDEFS(Uint16TPTraits, UInt16)
ALEMBIC_PROPERTY_TYPEDEFS(Int16TPTraits, Int16)
ALEMBIC_PROPERTY_TYPEDEFS(Uint32TPTraits, UInt32)
ALEMBIC_PROPERTY_TYPEDEFS(Int32TPTraits, Int32)
ALEMBIC_PROPERTY_TYPEDEFS(Uint64TPTraits, UInt64)
ALEMBIC_PROPERTY_TYPEDEFS(Int64TPTraits, Int64)
ALEMBIC_PROPERTY_TYPEDEFS(Float16TPTraits, Half)
ALEMBIC_PROPERTY_TYPEDEFS(Float32TPTraits, Float)
ALEMBIC_PROPERTY_TYPEDEFS(Float64TPTraits, Double)
ALEMBIC_PROPERTY_TYPEDEFS(StringTPTraits, String)
ALEMBIC_PROPERTY_TYPEDEFS(WstringTPTraits, Wstring)
ALEMBIC_PROPERTY_TYPEDEFS(V2fTPTraits, V2f)
ALEMBIC_PROPERTY_TYPEDEFS(V2dTPTraits, V2d)
ALEMBIC_PROPERTY_TYPEDEFS(V3fTPTraits, V3f)
ALEMBIC_PROPERTY_TYPEDEFS(V3dTPTraits, V3d)
ALEMBIC_PROPERTY_TYPEDEFS(P3fTPTraits, P3f)
ALEMBIC_PROPERTY_TYPEDEFS(P3dTPTraits, P3d)
ALEMBIC_PROPERTY_TYPEDEFS(N3fTPTraits, N3f)
ALEMBIC_PROPERTY_TYPEDEFS(C3fTPTraits, C3f)
ALEMBIC_PROPERTY_TYPEDEFS(C4fTPTraits, C4f)
ALEMBIC_PROPERTY_TYPEDEFS(QuatfTPTraits, Quatf)
ALEMBIC_PROPERTY_TYPEDEFS(Box3dTPTraits, Box3d)
ALEMBIC_PROPERTY_TYPEDEFS(M44dTPTraits, M44d)

#undef ALEMBIC_PROPERTY_TYPEDEFS

}  // namespace Abc
}  // namespace Alembic
