/*
 * The RenderMan interface as the renderer procedurals call it: the types, the
 * tokens and bases, and the calls they make, with their usual names. This is
 * our own stand-in for a renderer's interface library; its library writes
 * every call as a RIB request (see ri_rib.h), so a procedural built against
 * it produces a RIB file that any RenderMan renderer reads.
 */
#ifndef QUOR_PLATFORM_RI_H
#define QUOR_PLATFORM_RI_H

#ifdef __cplusplus
extern "C" {
#endif

typedef short RtBoolean;
typedef int RtInt;
typedef float RtFloat;
typedef const char* RtToken;
typedef const char* RtString;
typedef void* RtPointer;
typedef void RtVoid;
typedef RtFloat RtMatrix[4][4];
typedef RtFloat RtBasis[4][4];
typedef RtPointer RtObjectHandle;

#define RI_NULL ((RtToken)0)

extern RtToken RI_CUBIC, RI_LINEAR, RI_PERIODIC, RI_NONPERIODIC, RI_RH, RI_LH;
extern RtBasis RiBezierBasis, RiBSplineBasis, RiCatmullRomBasis, RiHermiteBasis, RiPowerBasis;

/* Output: a RIB file of that name, or standard output for RI_NULL. */
RtVoid RiBegin(RtToken name);
RtVoid RiEnd(void);
RtVoid RiWorldBegin(void);
RtVoid RiWorldEnd(void);

RtToken RiDeclare(RtString name, RtString declaration);

RtObjectHandle RiObjectBegin(void);
RtVoid RiObjectEnd(void);
RtVoid RiObjectInstance(RtObjectHandle handle);
RtVoid RiObjectInstanceV(RtObjectHandle handle, RtInt n, RtToken tokens[], RtPointer values[]);

RtVoid RiTransformBegin(void);
RtVoid RiTransformEnd(void);
RtVoid RiAttributeBegin(void);
RtVoid RiAttributeEnd(void);
RtVoid RiOrientation(RtToken orientation);
RtVoid RiAttribute(RtToken name, ...);
RtVoid RiAttributeV(RtToken name, RtInt n, RtToken tokens[], RtPointer values[]);
RtVoid RiMotionBeginV(RtInt n, RtFloat times[]);
RtVoid RiMotionEnd(void);
RtVoid RiConcatTransform(RtMatrix transform);
RtVoid RiBasis(RtBasis ubasis, RtInt ustep, RtBasis vbasis, RtInt vstep);

RtVoid RiCurvesV(RtToken type, RtInt ncurves, RtInt nvertices[], RtToken wrap, RtInt n, RtToken tokens[],
                 RtPointer values[]);
RtVoid RiPointsV(RtInt npoints, RtInt n, RtToken tokens[], RtPointer values[]);
RtVoid RiPointsGeneralPolygonsV(RtInt npolys, RtInt nloops[], RtInt nvertices[], RtInt vertices[], RtInt n,
                                RtToken tokens[], RtPointer values[]);
RtVoid RiSubdivisionMeshV(RtToken scheme, RtInt nfaces, RtInt nvertices[], RtInt vertices[], RtInt ntags,
                          RtToken tags[], RtInt nargs[], RtInt intargs[], RtFloat floatargs[], RtInt n,
                          RtToken tokens[], RtPointer values[]);

/* The procedural convention of dynamically loaded procedurals: the renderer
   looks these three up in the library by name. */
typedef RtPointer (*RtConvertParametersFunc)(RtString parameters);
typedef RtVoid (*RtSubdivideFunc)(RtPointer data, RtFloat detail);
typedef RtVoid (*RtFreeFunc)(RtPointer data);

#ifdef __cplusplus
}
#endif

#endif
