#pragma once
// The geometry schemas of our archive library: transforms, poly meshes,
// curves and points, with their geometry parameters, arbitrary parameters
// (".arbGeomParams") and user properties (".userProperties"). See
// "alembic/Abc.h" for the object and property layer and for how errors are
// reported (Alembic::Util::Exception).

#include "alembic/Abc.h"
#include "alembic/geom/Curves.h"
#include "alembic/geom/GeomParam.h"
#include "alembic/geom/Points.h"
#include "alembic/geom/PolyMesh.h"
#include "alembic/geom/Schema.h"
#include "alembic/geom/Xform.h"
