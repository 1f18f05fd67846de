/*
 * Passes as soon as the Alembic header compiles and the program links.
 */
#include "alembic/Abc.h"
#include <gtest/gtest.h>
TEST(AlembicSmoke, Builds) { SUCCEED(); }
