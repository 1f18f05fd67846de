/*
 * Supplies the viewport's hair shader as XML text and registers it with Maya's fragment manager.
 * Each fragment is described by a small table of strings, which one function turns into an XML
 * document holding its Cg, HLSL and GLSL source; the graph that connects the fragments is stored
 * as finished XML. The accessors build their text on first use and keep it. Registration adds the
 * fragments first and the graph last, because the graph refers to them by name. A change to a
 * formula has to be made in the Cg, HLSL and GLSL sources alike, or the viewport's look will
 * depend on its graphics API.
 */
#include "zkQuorMayaShaderXML.h"

#include <iostream>

#include <maya/MFragmentManager.h>
#include <maya/MString.h>
#include <maya/MViewport2Renderer.h>

namespace ZK
{

namespace
{

// One implementation of a fragment: language, its version and the source.
struct Implementation
{
    // Written to the language attribute: "Cg", "HLSL" or "GLSL".
    char const* language;
    // Written as it stands to lang_version; it is text and is not parsed here.
    char const* version;
    // Must define a function with the fragment's functionName. Helper functions may stand before
    // it, as in the hair colour and specular sources.
    char const* source;
};

// The parts in which the fragments differ; document() adds the rest. It holds pointers only, to
// string literals and constants in this file, so nothing has to be freed.
struct FragmentText
{
    // Serves as both name and uiName. The graph's ref attributes and the table in
    // registerMayaShaderFragments use the same name.
    char const* name;
    char const* type;             // "plumbing" or "geometryShader"
    // The entry function in all the sources. It may differ from the name: zkQuorMayaHairShaderBase
    // calls hairShaderBase.
    char const* functionName;
    char const* description;
    // The function's inputs, as ready XML lines. Their names are those of the function's
    // parameters, and the graph connects to them by these names.
    char const* properties;       // the elements inside <properties>
    // Default values for some of the properties; an empty string leaves the element empty.
    char const* values;           // inside <values>
    // The graph reads a fragment's result by the name given here, such as standardFresnel.fresnel.
    char const* outputs;          // inside <outputs>
    // Adds the geometryShader keyword; set for the thick curves alone, whose type is
    // "geometryShader" too.
    bool geometryStage;
    // document() writes all three, so an entry left out would pass null pointers to std::string.
    Implementation implementations[3];   // Cg, HLSL, GLSL
};

// Writes the XML of one fragment in a fixed order: description, keyword, properties, values,
// outputs, then one implementation per language. The strings are inserted without escaping, so the
// property, value and output texts must be well-formed XML and end with a line break. The result
// is a copy and does not depend on the table afterwards.
std::string document(FragmentText const& f)
{
    std::string text;
    // The first operand is made a std::string because two character pointers cannot be added.
    text += "<fragment uiName=\"" + std::string(f.name) + "\" name=\"" + f.name + "\" type=\"" + f.type +
            "\" class=\"ShadeFragment\" version=\"1.0\" feature_level=\"0\">\n";
    text += "\t<description><![CDATA[" + std::string(f.description) + "]]></description>\n";
    if (f.geometryStage)
        text += "\t<keyword value=\"geometryShader\" />\n";
    text += "\t<properties>\n" + std::string(f.properties) + "\t</properties>\n";
    text += "\t<values>\n" + std::string(f.values) + "\t</values>\n";
    text += "\t<outputs>\n" + std::string(f.outputs) + "\t</outputs>\n";
    text += "\t<implementation>\n";
    for (Implementation const& implementation : f.implementations)
    {
        text += "\t\t<implementation render=\"OGSRenderer\" language=\"" + std::string(implementation.language) +
                "\" lang_version=\"" + implementation.version + "\">\n";
        text += "\t\t\t<function_name val=\"" + std::string(f.functionName) + "\" />\n";
        // CDATA lets the sources contain < and && as they are, as in the loops of the thick
        // curves. A source must not contain the sequence ]]>, which would end the section early.
        text += "\t\t\t<source><![CDATA[" + std::string(implementation.source) + "]]></source>\n";
        text += "\t\t</implementation>\n";
    }
    text += "\t</implementation>\n</fragment>\n";
    return text;
}

// ---------------------------------------------------------------------------
// Thick curves: a segment of two vertices becomes a strip of four, offset
// by half the width on either side, across the direction to the camera.

char const* const kThickCurvesProperties =
    "\t\t<float3 name=\"Pw\" semantic=\"Pw\" flags=\"varyingInputParam, isRequirementOnly\" />\n"
    "\t\t<float3 name=\"Nw\" semantic=\"Nw\" flags=\"varyingInputParam, isRequirementOnly\" />\n"
    "\t\t<float3 name=\"Tw\" semantic=\"TANGENT\" flags=\"varyingInputParam, isRequirementOnly\" />\n"
    "\t\t<float name=\"cvWidth\" semantic=\"TEXCOORD0\" flags=\"varyingInputParam, isRequirementOnly\" />\n"
    "\t\t<float3 name=\"cvMS\" semantic=\"TEXCOORD1\" flags=\"varyingInputParam, isRequirementOnly\" />\n"
    "\t\t<undefined name=\"GPUStage\" semantic=\"GPUStage\" />\n"
    "\t\t<struct name=\"inputs\" size=\"2\" struct_name=\"geometryInS\" />\n"
    "\t\t<float4x4 name=\"projection\" semantic=\"projection\" />\n"
    "\t\t<float4x4 name=\"world\" semantic=\"world\" />\n"
    "\t\t<float4x4 name=\"worldInverse\" semantic=\"worldinverse\" />\n"
    "\t\t<float4x4 name=\"worldViewProjection\" semantic=\"worldviewprojection\" />\n"
    "\t\t<float3 name=\"cameraPosition\" semantic=\"worldcameraposition\" />\n"
    "\t\t<float3 name=\"viewDirection\" semantic=\"viewdirection\" />\n";

// The stream holds four vertices, two for each end of the segment. Input and output share the
// struct geometryInS, so the shader can copy a whole vertex and change just the members that
// differ. The GPUStage output is the fragment's one link into the graph: it goes to the GPUStage
// input of the per-vertex colour fragment.
char const* const kThickCurvesOutputs =
    "\t\t<triStream name=\"outStream\" size=\"4\" struct_name=\"geometryInS\" isInOutParam=\"true\" />\n"
    "\t\t<undefined name=\"GPUStage\" semantic=\"geometryShader\" />\n";

// The clip-space position of geometryInS is its member Pc.
char const* const kThickCurvesCg = R"(
void zkQuorMayaThickCurvesShaderFragment(AttribArray<geometryInS> inputs, float4x4 projection, float4x4 world,
                                         float4x4 worldInverse, float4x4 worldViewProjection,
                                         float3 cameraPosition, float3 viewDirection)
{
    bool perspective = projection[2][3] != 0.0;
    float3 view = perspective ? inputs[0].cvMS - mul(float4(cameraPosition, 1.0), worldInverse).xyz
                              : mul(float4(viewDirection, 1.0), worldInverse).xyz;
    for (int i = 0; i < 2; ++i)
    {
        geometryInS v = inputs[i];
        if (i == 1 && perspective)
            view = v.cvMS - mul(float4(cameraPosition, 1.0), worldInverse).xyz;
        float3 vTangent = v.Tw;
        float3 uTangent = normalize(cross(-view, vTangent));
        float3 normal = normalize(cross(vTangent, uTangent) + vTangent);
        for (int side = 0; side < 2; ++side)
        {
            float3 Pm = v.cvMS + (side == 0 ? -1.0 : 1.0) * uTangent * v.cvWidth * 0.5;
            geometryInS o = v;
            o.Pw = mul(float4(Pm, 1.0), world).xyz;
            o.Nw = normal;
            o.Tw = vTangent;
            o.Pc = mul(float4(Pm, 1.0), worldViewProjection);
            emitVertex(o);
        }
    }
    restartStrip();
}
)";

// The stream is a parameter here, named as in the outputs, and takes vertices through Append.
// Their order is first end minus, first end plus, second end minus, second end plus, which a strip
// turns into two triangles covering the segment. With a cvWidth of 0.2 the sides lie 0.1 to either
// side of the curve. RestartStrip ends the strip, so the next segment does not connect to it. The
// loops have constant counts and are unrolled.
char const* const kThickCurvesHLSL = R"(
void zkQuorMayaThickCurvesShaderFragment(line geometryInS inputs[2], inout TriangleStream<geometryInS> outStream,
                                         float4x4 projection, float4x4 world, float4x4 worldInverse,
                                         float4x4 worldViewProjection, float3 cameraPosition, float3 viewDirection)
{
    bool perspective = projection[2][3] != 0.0;
    float3 view = perspective ? inputs[0].cvMS - mul(float4(cameraPosition, 1.0), worldInverse).xyz
                              : mul(float4(viewDirection, 1.0), worldInverse).xyz;
    [unroll] for (int i = 0; i < 2; ++i)
    {
        geometryInS v = inputs[i];
        if (i == 1 && perspective)
            view = v.cvMS - mul(float4(cameraPosition, 1.0), worldInverse).xyz;
        float3 vTangent = v.Tw;
        float3 uTangent = normalize(cross(-view, vTangent));
        float3 normal = normalize(cross(vTangent, uTangent) + vTangent);
        [unroll] for (int side = 0; side < 2; ++side)
        {
            float3 Pm = v.cvMS + (side == 0 ? -1.0 : 1.0) * uTangent * v.cvWidth * 0.5;
            geometryInS o = v;
            o.Pw = mul(float4(Pm, 1.0), world).xyz;
            o.Nw = normal;
            o.Tw = vTangent;
            o.Pc = mul(float4(Pm, 1.0), worldViewProjection);
            outStream.Append(o);
        }
    }
    outStream.RestartStrip();
}
)";

// Matrices stand on the left of the vector here, where Cg and HLSL have mul with the vector first.
// The element projection[2][3] is 0 for an orthographic camera. In perspective the view vector
// runs from the camera to the vertex and is computed again for the second end, since it differs
// along the segment; an orthographic view keeps one direction. The offset is made in model space
// and only then taken to world and clip space, so the width scales with the object.
char const* const kThickCurvesGLSL = R"(
void zkQuorMayaThickCurvesShaderFragment(geometryInS inputs[2], mat4 projection, mat4 world, mat4 worldInverse,
                                         mat4 worldViewProjection, vec3 cameraPosition, vec3 viewDirection)
{
    bool perspective = projection[2][3] != 0.0;
    vec3 view = perspective ? inputs[0].cvMS - (worldInverse * vec4(cameraPosition, 1.0)).xyz
                            : (worldInverse * vec4(viewDirection, 1.0)).xyz;
    for (int i = 0; i < 2; ++i)
    {
        geometryInS v = inputs[i];
        if (i == 1 && perspective)
            view = v.cvMS - (worldInverse * vec4(cameraPosition, 1.0)).xyz;
        vec3 vTangent = v.Tw;
        vec3 uTangent = normalize(cross(-view, vTangent));
        vec3 normal = normalize(cross(vTangent, uTangent) + vTangent);
        for (int side = 0; side < 2; ++side)
        {
            vec3 Pm = v.cvMS + (side == 0 ? -1.0 : 1.0) * uTangent * v.cvWidth * 0.5;
            geometryInS o = v;
            o.Pw = (world * vec4(Pm, 1.0)).xyz;
            o.Nw = normal;
            o.Tw = vTangent;
            o.Pc = worldViewProjection * vec4(Pm, 1.0);
            emitGeometryVertex(o);
        }
    }
    EndPrimitive();
}
)";

// ---------------------------------------------------------------------------
// Per-vertex colour and the two pass-throughs.

char const* const kCPVCgHLSL = R"(
float3 zkQuorMayaCPVShaderFragment(float3 cvColor)
{
    return cvColor;
}
)";
// The GLSL twin, with vec3 for float3. In the graph the colour goes to two places: the combiner's
// perVertexColor and the baseColor of the melanin fragment.
char const* const kCPVGLSL = R"(
vec3 zkQuorMayaCPVShaderFragment(vec3 cvColor)
{
    return cvColor;
}
)";
// Returns its input unchanged. The graph uses it as a junction: the one property specular2Tint
// reaches both the specular fragment's colorTRT and the combiner's specularTint2 through it.
char const* const kFloat3PassCgHLSL = R"(
float3 zkQuorMayaFloat3PassThrough(float3 inValue)
{
    return inValue;
}
)";
// The same junction for GLSL; its function name must match the one above, as the document names a
// single function for all languages.
char const* const kFloat3PassGLSL = R"(
vec3 zkQuorMayaFloat3PassThrough(vec3 inValue)
{
    return inValue;
}
)";
// One source serves the three languages, because a function on plain floats is written alike in
// them. Roughness, index of refraction and melanin each pass through an instance of it to reach
// two inputs.
char const* const kFloatPassAll = R"(
float zkQuorMayaFloatPassThrough(float inValue)
{
    return inValue;
}
)";

// ---------------------------------------------------------------------------
// Fresnel from the N.V term of the shading geometry and the index of refraction.

char const* const kFresnelCgHLSL = R"(
float zkQuorMayaFresnel(float IOR, float4 shaderGeomInput)
{
    float c = saturate(shaderGeomInput.y);
    float a = 1.0 - c;
    if (a > 0.0)
    {
        float r = (IOR - 1.0) / (IOR + 1.0);
        float w = r * r;
        return w + a * a * (1.0 - w);
    }
    return 0.0;
}
)";
// A quadratic falloff from w, the reflectance at normal incidence, towards 1 at grazing angles.
// With an IOR of 1.55, r is 0.55 / 2.55 = 0.2157 and w is 0.0465. At c = 0.5, a is 0.5 and the
// result is 0.0465 + 0.25 * 0.9535 = 0.285; at c = 0 it is 1. The clamp keeps surfaces turned away
// from the viewer at that upper end.
char const* const kFresnelGLSL = R"(
float zkQuorMayaFresnel(float IOR, vec4 shaderGeomInput)
{
    float c = clamp(shaderGeomInput.y, 0.0, 1.0);
    float a = 1.0 - c;
    if (a > 0.0)
    {
        float r = (IOR - 1.0) / (IOR + 1.0);
        float w = r * r;
        return w + a * a * (1.0 - w);
    }
    return 0.0;
}
)";

// Scales the colour without a clamp: (1, 0.5, 0) at a strength of 2 gives (2, 1, 0). The combiner
// adds the product on top of the lit colour.
char const* const kEmissionCgHLSL = R"(
float3 zkQuorMayaShaderEmission(float3 emissionColor, float emission)
{
    return emissionColor * emission;
}
)";
// Differs from the Cg and HLSL source in the vector type alone.
char const* const kEmissionGLSL = R"(
vec3 zkQuorMayaShaderEmission(vec3 emissionColor, float emission)
{
    return emissionColor * emission;
}
)";

// ---------------------------------------------------------------------------
// Melanin colour: hue, saturation and value from the melanin amount, hue in
// turns.

char const* const kHairBaseCgHLSL = R"(
float3 zkQuorMayaHairBaseHsvToRgb(float3 hsv)
{
    float3 p = abs(frac(hsv.xxx + float3(1.0, 2.0 / 3.0, 1.0 / 3.0)) * 6.0 - 3.0);
    return hsv.z * lerp(float3(1.0, 1.0, 1.0), saturate(p - 1.0), hsv.y);
}

float3 hairShaderBase(float base, float3 baseColor, float melanin, float melaninRedness, float melaninRandomize,
                      float fresnel)
{
    float m = clamp(melanin, 0.0, 1.0);
    float hue = lerp(0.12, 0.04 - melaninRedness * 0.04, pow(m, 0.8));
    float sat = clamp(pow(m, 0.2), 0.0, 1.0) * lerp(0.7, 1.0, melaninRedness);
    float val = min(0.5, 1.0 - pow(m, 0.2));
    return base * baseColor * zkQuorMayaHairBaseHsvToRgb(float3(hue, sat, val));
}
)";
// More melanin moves the hue from 0.12 towards red, raises the saturation and darkens. With
// melanin 0.2 and redness 0.5, pow(m, 0.2) is 0.725 and pow(m, 0.8) is 0.276, giving a hue of
// 0.092, a saturation of 0.616 and a value of 0.275. Melanin 0 has no saturation and gives a grey
// of 0.5; melanin 1 has a value of 0 and gives black. The cap holds the value at 0.5 up to melanin
// 1/32. The clamp of m keeps pow from negative bases.
char const* const kHairBaseGLSL = R"(
vec3 zkQuorMayaHairBaseHsvToRgb(vec3 hsv)
{
    vec3 p = abs(fract(hsv.xxx + vec3(1.0, 2.0 / 3.0, 1.0 / 3.0)) * 6.0 - 3.0);
    return hsv.z * mix(vec3(1.0), clamp(p - 1.0, 0.0, 1.0), hsv.y);
}

vec3 hairShaderBase(float base, vec3 baseColor, float melanin, float melaninRedness, float melaninRandomize,
                    float fresnel)
{
    float m = clamp(melanin, 0.0, 1.0);
    float hue = mix(0.12, 0.04 - melaninRedness * 0.04, pow(m, 0.8));
    float sat = clamp(pow(m, 0.2), 0.0, 1.0) * mix(0.7, 1.0, melaninRedness);
    float val = min(0.5, 1.0 - pow(m, 0.2));
    return base * baseColor * zkQuorMayaHairBaseHsvToRgb(vec3(hue, sat, val));
}
)";

// ---------------------------------------------------------------------------
// Combiner: transmitted and lit diffuse, weighted specular and emission.

char const* const kCombinerCgHLSL = R"(
mayaSurfaceShaderOutput hairShaderCombiner(float3 diffuseInput, float3 specularInput, float3 emissionInput, float3 B,
                                           float diffuse, float3 diffuseColor, float3 perVertexColor,
                                           float roughness, float IOR, float shift, float3 specularTint,
                                           float3 specularTint2, float3 transmissionTint, float3 transparency,
                                           float indirectDiffuse, float indirectSpecular, float3 IrradianceEnv,
                                           float3 SpecularEnv, float3 matteColor, float matteOpacity,
                                           float fresnel)
{
    float3 irrad = diffuseInput + IrradianceEnv;
    float3 D = diffuse * diffuseColor * perVertexColor;
    float3 color = irrad * (1.0 - diffuse) * (B * transmissionTint) + irrad * D;
    color += (1.0 - diffuse) * (specularInput * (1.0 - 0.85 * roughness) + SpecularEnv * 0.1);
    color += emissionInput;
    mayaSurfaceShaderOutput result;
    result.outColor = color;
    result.outTransparency = transparency;
    result.outGlowColor = float3(0.0, 0.0, 0.0);
    result.outMatteOpacity = matteOpacity * matteColor;
    result.outSurfaceFinal = float4(color, 1.0);
    return result;
}
)";
// diffuse blends between two looks. At 0 the irradiance is coloured by B times transmissionTint
// and the specular terms count in full; at 1 only irradiance times diffuseColor and perVertexColor
// is left. Emission is added in either case. Roughness dims the lights' specular: the factor is
// 0.83 at roughness 0.2 and 0.15 at 1. The environment's specular enters at a tenth. The struct's
// glow is black, and outSurfaceFinal carries the colour with an alpha of 1.
char const* const kCombinerGLSL = R"(
mayaSurfaceShaderOutput hairShaderCombiner(vec3 diffuseInput, vec3 specularInput, vec3 emissionInput, vec3 B,
                                           float diffuse, vec3 diffuseColor, vec3 perVertexColor, float roughness,
                                           float IOR, float shift, vec3 specularTint, vec3 specularTint2,
                                           vec3 transmissionTint, vec3 transparency, float indirectDiffuse,
                                           float indirectSpecular, vec3 IrradianceEnv, vec3 SpecularEnv,
                                           vec3 matteColor, float matteOpacity, float fresnel)
{
    vec3 irrad = diffuseInput + IrradianceEnv;
    vec3 D = diffuse * diffuseColor * perVertexColor;
    vec3 color = irrad * (1.0 - diffuse) * (B * transmissionTint) + irrad * D;
    color += (1.0 - diffuse) * (specularInput * (1.0 - 0.85 * roughness) + SpecularEnv * 0.1);
    color += emissionInput;
    mayaSurfaceShaderOutput result;
    result.outColor = color;
    result.outTransparency = transparency;
    result.outGlowColor = vec3(0.0);
    result.outMatteOpacity = matteOpacity * matteColor;
    result.outSurfaceFinal = vec4(color, 1.0);
    return result;
}
)";

// ---------------------------------------------------------------------------
// Hair specular of one light: Gaussian R and TRT lobes over the half
// elevation angle, in the frame of the strand's tangent and normal.

char const* const kSpecularProperties =
    "\t\t<float3 name=\"specularI\" />\n"
    "\t\t<float3 name=\"SLw\" />\n"
    "\t\t<float3 name=\"Vw\" flags=\"varyingInputParam\" />\n"
    "\t\t<float3 name=\"Tw\" flags=\"varyingInputParam\" />\n"
    "\t\t<float3 name=\"Nw\" flags=\"varyingInputParam\" />\n"
    "\t\t<float4x4 name=\"worldInverseTranspose\" semantic=\"worldinversetranspose\" />\n"
    "\t\t<float3 name=\"baseColor\" />\n"
    "\t\t<float3 name=\"colorR\" />\n"
    "\t\t<float name=\"intensityR\" />\n"
    "\t\t<float name=\"longitudinalShiftR\" />\n"
    "\t\t<float name=\"longitudinalWidthR\" />\n"
    "\t\t<float3 name=\"colorTT\" />\n"
    "\t\t<float name=\"intensityTT\" />\n"
    "\t\t<float name=\"longitudinalShiftTT\" />\n"
    "\t\t<float name=\"longitudinalWidthTT\" />\n"
    "\t\t<float name=\"azimuthalWidthTT\" />\n"
    "\t\t<float3 name=\"colorTRT\" />\n"
    "\t\t<float name=\"intensityTRT\" />\n"
    "\t\t<float name=\"longitudinalShiftTRT\" />\n"
    "\t\t<float name=\"longitudinalWidthTRT\" />\n"
    "\t\t<float3 name=\"colorG\" />\n"
    "\t\t<float name=\"fresnel\" />\n"
    "\t\t<float name=\"azimuthalShiftG\" />\n"
    "\t\t<float name=\"azimuthalWidthG\" />\n"
    "\t\t<bool name=\"bFaceCamera\" />\n";

// Defaults of the fragment when it stands alone; inside the graph, connections and the graph's own
// values replace several of them. Shifts and widths are in degrees, and the shader converts those
// it computes with to radians. A width must not be 0, because the Gaussian divides by its square.
// Vw, Tw, Nw and worldInverseTranspose have no default: the first three vary over the surface, and
// the matrix is bound by its semantic.
char const* const kSpecularValues =
    "\t\t<float3 name=\"specularI\" value=\"0.0,0.0,0.0\" />\n"
    "\t\t<float3 name=\"SLw\" value=\"0.0,0.0,0.0\" />\n"
    "\t\t<float3 name=\"baseColor\" value=\"0.5,0.5,0.5\" />\n"
    "\t\t<float3 name=\"colorR\" value=\"0.5,0.5,0.5\" />\n"
    "\t\t<float name=\"intensityR\" value=\"1.0\" />\n"
    "\t\t<float name=\"longitudinalShiftR\" value=\"-7.5\" />\n"
    "\t\t<float name=\"longitudinalWidthR\" value=\"7.5\" />\n"
    "\t\t<float3 name=\"colorTT\" value=\"0.5,0.5,0.5\" />\n"
    "\t\t<float name=\"intensityTT\" value=\"1.0\" />\n"
    "\t\t<float name=\"longitudinalShiftTT\" value=\"3.75\" />\n"
    "\t\t<float name=\"longitudinalWidthTT\" value=\"3.75\" />\n"
    "\t\t<float name=\"azimuthalWidthTT\" value=\"3.0\" />\n"
    "\t\t<float3 name=\"colorTRT\" value=\"0.5,0.5,0.5\" />\n"
    "\t\t<float name=\"intensityTRT\" value=\"1.0\" />\n"
    "\t\t<float name=\"longitudinalShiftTRT\" value=\"11.25\" />\n"
    "\t\t<float name=\"longitudinalWidthTRT\" value=\"15.0\" />\n"
    "\t\t<float3 name=\"colorG\" value=\"1.0,1.0,1.0\" />\n"
    "\t\t<float name=\"fresnel\" value=\"1.0\" />\n"
    "\t\t<float name=\"azimuthalShiftG\" value=\"35.0\" />\n"
    "\t\t<float name=\"azimuthalWidthG\" value=\"15.0\" />\n"
    "\t\t<bool name=\"bFaceCamera\" value=\"false\" />\n";

// Directions are measured in the frame t, n, b of the strand. Elevation is the angle out of the
// plane across the strand, 0 when the direction is at right angles to the tangent; the clamp
// protects acos from dot products that rounding pushes past 1. The Gaussian is not normalised: it
// is 1 at its centre and 0.607 one width away. Azimuths are wrapped to the shorter way round, so
// 170 and -170 degrees differ by 20 and not 340.
char const* const kSpecularCgHLSL = R"(
float zkQuorMayaHairGaussian(float x, float mu, float sigma)
{
    float d = x - mu;
    return exp(-d * d * 0.5 / (sigma * sigma));
}

float3 zkQuorMayaHairSpecular(float3 specularI, float3 SLw, float3 Vw, float3 Tw, float3 Nw,
                              float4x4 worldInverseTranspose, float3 baseColor, float3 colorR, float intensityR,
                              float longitudinalShiftR, float longitudinalWidthR, float3 colorTT, float intensityTT,
                              float longitudinalShiftTT, float longitudinalWidthTT, float azimuthalWidthTT,
                              float3 colorTRT, float intensityTRT, float longitudinalShiftTRT,
                              float longitudinalWidthTRT, float3 colorG, float fresnel, float azimuthalShiftG,
                              float azimuthalWidthG, bool bFaceCamera)
{
    const float pi = 3.1415926535897931;
    const float toRadians = pi / 180.0;
    float3 t = normalize(mul(float4(Tw, 0.0), worldInverseTranspose).xyz);
    float3 n = normalize(mul(float4(Nw, 0.0), worldInverseTranspose).xyz);
    float3 b = normalize(cross(t, n));
    float3 V = normalize(-Vw);
    float3 L = normalize(-SLw);
    float azimuthOut = atan2(dot(V, n), dot(V, b));
    float elevationOut = pi * 0.5 - acos(clamp(dot(V, t), -1.0, 1.0));
    float azimuthIn = atan2(dot(L, n), dot(L, b));
    float elevationIn = pi * 0.5 - acos(clamp(dot(L, t), -1.0, 1.0));
    float shiftR = longitudinalShiftR * toRadians;
    float widthR = longitudinalWidthR * toRadians;
    float shiftTRT = longitudinalShiftTRT * toRadians;
    float widthTRT = longitudinalWidthTRT * toRadians;
    float phi = abs(azimuthOut - azimuthIn);
    if (phi > pi)
        phi -= 2.0 * pi;
    phi = abs(phi);
    float thetaH = (elevationOut + elevationIn) * 0.5;
    float thetaD = abs(elevationOut - elevationIn) * 0.5;
    float amount = fresnel * (bFaceCamera ? 1.5 : 0.5) * intensityR;
    float3 light = pow(specularI, float3(0.45, 0.45, 0.45));
    float cosHalfPhi = cos(phi * 0.5);
    float3 R = light * saturate(2.0 * amount) * colorR * zkQuorMayaHairGaussian(thetaH, shiftR, widthR) * cosHalfPhi;
    float3 TRT = light * saturate(amount) * lerp(colorTRT, colorTRT * baseColor, intensityTRT) *
                 zkQuorMayaHairGaussian(thetaH, shiftTRT, widthTRT) * cosHalfPhi;
    float cosD = cos(thetaD);
    return max(float3(0.0, 0.0, 0.0), (R + TRT * (1.0 - min(R, float3(1.0, 1.0, 1.0)))) / max(0.0001, cosD * cosD));
}
)";
// R is the first reflection. TRT is lit with half R's amount before saturation and takes on
// baseColor as intensityTRT rises, which the graph drives by melanin. Where R is strong it hides
// TRT through the factor 1 - min(R, 1). The divisor's floor of 0.0001 avoids a division by zero
// when cos(thetaD) vanishes. For GLSL, atan with two arguments stands for atan2 and mix for lerp.
// A w of 0 keeps the matrix's translation out of the directions.
char const* const kSpecularGLSL = R"(
float zkQuorMayaHairGaussian(float x, float mu, float sigma)
{
    float d = x - mu;
    return exp(-d * d * 0.5 / (sigma * sigma));
}

vec3 zkQuorMayaHairSpecular(vec3 specularI, vec3 SLw, vec3 Vw, vec3 Tw, vec3 Nw, mat4 worldInverseTranspose,
                            vec3 baseColor, vec3 colorR, float intensityR, float longitudinalShiftR,
                            float longitudinalWidthR, vec3 colorTT, float intensityTT, float longitudinalShiftTT,
                            float longitudinalWidthTT, float azimuthalWidthTT, vec3 colorTRT, float intensityTRT,
                            float longitudinalShiftTRT, float longitudinalWidthTRT, vec3 colorG, float fresnel,
                            float azimuthalShiftG, float azimuthalWidthG, bool bFaceCamera)
{
    const float pi = 3.1415926535897931;
    const float toRadians = pi / 180.0;
    vec3 t = normalize((worldInverseTranspose * vec4(Tw, 0.0)).xyz);
    vec3 n = normalize((worldInverseTranspose * vec4(Nw, 0.0)).xyz);
    vec3 b = normalize(cross(t, n));
    vec3 V = normalize(-Vw);
    vec3 L = normalize(-SLw);
    float azimuthOut = atan(dot(V, n), dot(V, b));
    float elevationOut = pi * 0.5 - acos(clamp(dot(V, t), -1.0, 1.0));
    float azimuthIn = atan(dot(L, n), dot(L, b));
    float elevationIn = pi * 0.5 - acos(clamp(dot(L, t), -1.0, 1.0));
    float shiftR = longitudinalShiftR * toRadians;
    float widthR = longitudinalWidthR * toRadians;
    float shiftTRT = longitudinalShiftTRT * toRadians;
    float widthTRT = longitudinalWidthTRT * toRadians;
    float phi = abs(azimuthOut - azimuthIn);
    if (phi > pi)
        phi -= 2.0 * pi;
    phi = abs(phi);
    float thetaH = (elevationOut + elevationIn) * 0.5;
    float thetaD = abs(elevationOut - elevationIn) * 0.5;
    float amount = fresnel * (bFaceCamera ? 1.5 : 0.5) * intensityR;
    vec3 light = pow(specularI, vec3(0.45));
    float cosHalfPhi = cos(phi * 0.5);
    vec3 R = light * clamp(2.0 * amount, 0.0, 1.0) * colorR * zkQuorMayaHairGaussian(thetaH, shiftR, widthR) *
             cosHalfPhi;
    vec3 TRT = light * clamp(amount, 0.0, 1.0) * mix(colorTRT, colorTRT * baseColor, intensityTRT) *
               zkQuorMayaHairGaussian(thetaH, shiftTRT, widthTRT) * cosHalfPhi;
    float cosD = cos(thetaD);
    return max(vec3(0.0), (R + TRT * (1.0 - min(R, vec3(1.0)))) / max(0.0001, cosD * cosD));
}
)";

// ---------------------------------------------------------------------------
// The graph.

char const* const kGraph = R"(<fragment_graph name="zkQuorMayaQuorShaderGraph" ref="zkQuorMayaQuorShaderGraph" class="FragmentGraph" version="1.0" feature_level="0">
	<fragments>
		<fragment_ref name="mayaSurfaceShaderOutput" ref="mayaSurfaceShaderOutput" />
		<fragment_ref name="mayaComputeSurfaceFinal" ref="mayaComputeSurfaceFinal" />
		<fragment_ref name="maya16LightAccum" ref="maya16LightAccum" />
		<fragment_ref name="mayaLambertDiffuse" ref="mayaLambertDiffuse" />
		<fragment_ref name="mayaShaderGeom" ref="mayaShaderGeom" />
		<fragment_ref name="mayaHVector" ref="mayaHVector" />
		<fragment_ref name="mayaPhongSpecular" ref="mayaPhongSpecular" />
		<fragment_ref name="mayaTranslucence" ref="mayaTranslucence" />
		<fragment_ref name="hairShaderCombiner" ref="zkQuorMayaHairShaderCombiner" />
		<fragment_ref name="hairShaderBase" ref="zkQuorMayaHairShaderBase" />
		<fragment_ref name="standardFresnel" ref="zkQuorMayaFresnel" />
		<fragment_ref name="standardShaderEmission" ref="zkQuorMayaShaderEmission" />
		<fragment_ref name="roughnessPassThrough" ref="zkQuorMayaFloatPassThrough" />
		<fragment_ref name="iorPassThrough" ref="zkQuorMayaFloatPassThrough" />
		<fragment_ref name="melaninPassThrough" ref="zkQuorMayaFloatPassThrough" />
		<fragment_ref name="specularTintPassThrough" ref="zkQuorMayaFloat3PassThrough" />
		<fragment_ref name="standardHairSpecular" ref="zkQuorMayaHairSpecular" />
		<fragment_ref name="roughnessToScatter" ref="lerpFloat1" />
		<fragment_ref name="scatterConverter" ref="multiplyFloat" />
		<fragment_ref name="shiftConverter" ref="multiplyFloat" />
		<fragment_ref name="zkQuorMayaThickCurvesShaderFragment" ref="zkQuorMayaThickCurvesShaderFragment" />
		<fragment_ref name="zkQuorMayaCPVShaderFragment" ref="zkQuorMayaCPVShaderFragment" />
	</fragments>
	<connections>
		<connect from="mayaComputeSurfaceFinal.mayaComputeSurfaceFinal" to="mayaSurfaceShaderOutput.mayaSurfaceShaderOutput" />
		<connect from="hairShaderCombiner.output" to="mayaComputeSurfaceFinal.input" />
		<connect from="maya16LightAccum.scaledDiffuse" to="hairShaderCombiner.diffuseInput" name="diffuseInput" />
		<connect from="maya16LightAccum.scaledSpecular" to="hairShaderCombiner.specularInput" name="specularInput" />
		<connect from="standardShaderEmission.outColor" to="hairShaderCombiner.emissionInput" />
		<connect from="mayaLambertDiffuse.mayaLambertDiffuse" to="maya16LightAccum.scaledDiffuse" />
		<connect from="standardHairSpecular.zkQuorMayaHairSpecular" to="maya16LightAccum.scaledSpecular" name="scaledSpecular" />
		<connect from="mayaShaderGeom.mayaShaderGeom" to="standardFresnel.shaderGeomInput" name="shaderGeomInput" />
		<connect from="mayaShaderGeom.mayaShaderGeom" to="mayaLambertDiffuse.shaderGeomInput" name="shaderGeomInput" />
		<connect from="mayaHVector.mayaHVector" to="mayaShaderGeom.Hw" name="Hw" />
		<connect from="roughnessPassThrough.output" to="hairShaderCombiner.roughness" name="roughness" />
		<connect from="roughnessToScatter.lerpFloat1" to="standardHairSpecular.longitudinalWidthR" name="longitudinalWidthR" />
		<connect from="roughnessToScatter.lerpFloat1" to="scatterConverter.in0" />
		<connect from="scatterConverter.multiplyFloat" to="standardHairSpecular.longitudinalWidthTRT" />
		<connect from="roughnessPassThrough.output" to="roughnessToScatter.factor" name="factor" />
		<connect from="iorPassThrough.output" to="hairShaderCombiner.IOR" />
		<connect from="iorPassThrough.output" to="standardFresnel.IOR" />
		<connect from="hairShaderBase.output" to="hairShaderCombiner.B" />
		<connect from="hairShaderBase.output" to="standardHairSpecular.baseColor" />
		<connect from="standardFresnel.fresnel" to="hairShaderBase.fresnel" />
		<connect from="standardFresnel.fresnel" to="hairShaderCombiner.fresnel" />
		<connect from="standardFresnel.fresnel" to="standardHairSpecular.fresnel" />
		<connect from="specularTintPassThrough.output" to="standardHairSpecular.colorTRT" />
		<connect from="specularTintPassThrough.output" to="hairShaderCombiner.specularTint2" />
		<connect from="melaninPassThrough.output" to="hairShaderBase.melanin" />
		<connect from="melaninPassThrough.output" to="standardHairSpecular.intensityTRT" />
		<connect from="shiftConverter.multiplyFloat" to="standardHairSpecular.longitudinalShiftR" />
		<connect from="shiftConverter.multiplyFloat" to="standardHairSpecular.longitudinalShiftTRT" />
		<connect from="zkQuorMayaThickCurvesShaderFragment.GPUStage" to="zkQuorMayaCPVShaderFragment.GPUStage" />
		<connect from="zkQuorMayaCPVShaderFragment.output" to="hairShaderCombiner.perVertexColor" />
		<connect from="zkQuorMayaCPVShaderFragment.output" to="hairShaderBase.baseColor" />
	</connections>
	<properties>
		<float name="base" ref="hairShaderBase.base" />
		<float3 name="baseColor" ref="hairShaderBase.baseColor" />
		<float name="melanin" ref="melaninPassThrough.inValue" />
		<float name="melaninRedness" ref="hairShaderBase.melaninRedness" />
		<float name="melaninRandomize" ref="hairShaderBase.melaninRandomize" />
		<float name="diffuse" ref="hairShaderCombiner.diffuse" />
		<float3 name="diffuseColor" ref="hairShaderCombiner.diffuseColor" />
		<float3 name="transmissionTint" ref="hairShaderCombiner.transmissionTint" />
		<float3 name="transparency" ref="hairShaderCombiner.transparency" />
		<float name="indirectDiffuse" ref="hairShaderCombiner.indirectDiffuse" />
		<float name="indirectSpecular" ref="hairShaderCombiner.indirectSpecular" />
		<float3 name="IrradianceEnv" ref="hairShaderCombiner.IrradianceEnv" />
		<float3 name="SpecularEnv" ref="hairShaderCombiner.SpecularEnv" />
		<float3 name="matteColor" ref="hairShaderCombiner.matteColor" />
		<float name="matteOpacity" ref="hairShaderCombiner.matteOpacity" />
		<float name="lambert_diffuse" ref="mayaLambertDiffuse.diffuse" />
		<float3 name="emissionColor" ref="standardShaderEmission.emissionColor" />
		<float name="emission" ref="standardShaderEmission.emission" />
		<float name="roughness" ref="roughnessPassThrough.inValue" />
		<float name="ior" ref="iorPassThrough.inValue" />
		<string name="selector" ref="maya16LightAccum.selector" />
		<float3 name="Lw" ref="mayaShaderGeom.Lw" />
		<float3 name="Vw" ref="mayaShaderGeom.Vw" flags="varyingInputParam" />
		<float3 name="Vw" ref="standardHairSpecular.Vw" flags="varyingInputParam" />
		<float3 name="HLw" ref="mayaHVector.HLw" />
		<float3 name="diffuseI" ref="mayaLambertDiffuse.diffuseI" />
		<float3 name="specular2Tint" ref="specularTintPassThrough.inValue" />
		<float3 name="specularTint" ref="standardHairSpecular.colorR" />
		<float name="shift" ref="shiftConverter.in0" />
		<float name="shiftConvert" ref="shiftConverter.in1" />
		<float name="spread" ref="scatterConverter.in1" />
		<bool name="bFaceCamera" ref="standardHairSpecular.bFaceCamera" />
		<float3 name="specularI" ref="standardHairSpecular.specularI" />
		<float3 name="SLw" ref="standardHairSpecular.SLw" />
		<float4x4 name="worldInverseTranspose" ref="standardHairSpecular.worldInverseTranspose" semantic="worldinversetranspose" />
		<float name="scatterMin" ref="roughnessToScatter.start" />
		<float name="scatterMax" ref="roughnessToScatter.end" />
		<float name="intensityR" ref="standardHairSpecular.intensityR" />
		<float3 name="colorTT" ref="standardHairSpecular.colorTT" />
		<float name="intensityTT" ref="standardHairSpecular.intensityTT" />
		<float name="longitudinalShiftTT" ref="standardHairSpecular.longitudinalShiftTT" />
		<float name="longitudinalWidthTT" ref="standardHairSpecular.longitudinalWidthTT" />
		<float name="azimuthalWidthTT" ref="standardHairSpecular.azimuthalWidthTT" />
		<float3 name="colorG" ref="standardHairSpecular.colorG" />
		<float name="azimuthalShiftG" ref="standardHairSpecular.azimuthalShiftG" />
		<float name="azimuthalWidthG" ref="standardHairSpecular.azimuthalWidthG" />
	</properties>
	<values>
		<float name="melanin" value="0.2" />
		<float3 name="IrradianceEnv" value="0.0,0.0,0.0" />
		<float3 name="SpecularEnv" value="0.0,0.0,0.0" />
		<float name="lambert_diffuse" value="0.8" />
		<float name="roughness" value="0.2" />
		<float name="ior" value="1.55" />
		<float3 name="Lw" value="0.0,0.0,0.0" />
		<float3 name="HLw" value="0.0,0.0,0.0" />
		<float3 name="diffuseI" value="0.0,0.0,0.0" />
		<float3 name="specular2Tint" value="0.5,0.5,0.5" />
		<float3 name="specularTint" value="1.0,1.0,1.0" />
		<float name="shiftConvert" value="-1.0" />
		<float name="spread" value="2.0" />
		<float3 name="specularI" value="1.0,1.0,1.0" />
		<float3 name="SLw" value="0.0,0.0,0.0" />
		<float name="scatterMin" value="2.0" />
		<float name="scatterMax" value="10.0" />
		<float name="intensityR" value="0.3" />
		<float3 name="colorTT" value="1.0,1.0,1.0" />
		<float name="intensityTT" value="0.5" />
		<float name="longitudinalShiftTT" value="3.75" />
		<float name="longitudinalWidthTT" value="3.75" />
		<float name="azimuthalWidthTT" value="3.0" />
		<float3 name="colorG" value="1.0,1.0,1.0" />
		<float name="azimuthalShiftG" value="35.0" />
		<float name="azimuthalWidthG" value="15.0" />
	</values>
	<outputs>
		<struct name="mayaSurfaceShaderOutput" ref="mayaSurfaceShaderOutput.mayaSurfaceShaderOutput" />
	</outputs>
</fragment_graph>
)";

} // namespace

// The geometry stage that widens the curves. This and the accessors below return a reference to a
// string that lives until the program ends, so callers may keep the reference or its c_str().
std::string const& MayaShaderXML::MAYAFRAG_zkQuorMayaThickCurvesShaderFragment()
{
    // Built on the first call and reused from then on; C++ makes the initialisation of a local
    // static happen once even with several threads. The table is a temporary, which is enough
    // because document() copies its texts before returning.
    static std::string const text = document(
        {"zkQuorMayaThickCurvesShaderFragment", "geometryShader", "zkQuorMayaThickCurvesShaderFragment",
         "Expand a point to a view-aligned quad", kThickCurvesProperties, "", kThickCurvesOutputs, true,
         {{"Cg", "2.100000", kThickCurvesCg}, {"HLSL", "11.000000", kThickCurvesHLSL},
          {"GLSL", "3.000000", kThickCurvesGLSL}}});
    return text;
}

// Reads the colour from the TEXCOORD2 stream of the vertices. The GPUStage input is there for the
// graph, which connects the thick curves to it; the shader function itself takes just cvColor.
std::string const& MayaShaderXML::MAYAFRAG_zkQuorMayaCPVShaderFragment()
{
    static std::string const text = document(
        {"zkQuorMayaCPVShaderFragment", "plumbing", "zkQuorMayaCPVShaderFragment", "CPV passthrough",
         "\t\t<float3 name=\"cvColor\" semantic=\"TEXCOORD2\" flags=\"varyingInputParam\" />\n"
         "\t\t<undefined name=\"GPUStage\" semantic=\"GPUStage\" />\n",
         "", "\t\t<float3 name=\"output\" />\n", false,
         {{"Cg", "2.100000", kCPVCgHLSL}, {"HLSL", "11.000000", kCPVCgHLSL}, {"GLSL", "3.000000", kCPVGLSL}}});
    return text;
}

// The property must be called inValue and the output "output", as the graph's references use these
// names. The same goes for the float fragment below.
std::string const& MayaShaderXML::MAYAFRAG_zkQuorMayaFloat3PassThrough()
{
    static std::string const text = document(
        {"zkQuorMayaFloat3PassThrough", "plumbing", "zkQuorMayaFloat3PassThrough",
         "Pass through fragment for float3 type.", "\t\t<float3 name=\"inValue\" />\n", "",
         "\t\t<float3 name=\"output\" />\n", false,
         {{"Cg", "2.100000", kFloat3PassCgHLSL}, {"HLSL", "10.000000", kFloat3PassCgHLSL},
          {"GLSL", "3.000000", kFloat3PassGLSL}}});
    return text;
}

// Referred to three times by the graph under different instance names, yet registered once.
std::string const& MayaShaderXML::MAYAFRAG_zkQuorMayaFloatPassThrough()
{
    static std::string const text = document(
        {"zkQuorMayaFloatPassThrough", "plumbing", "zkQuorMayaFloatPassThrough",
         "Pass through fragment for float type.", "\t\t<float name=\"inValue\" />\n", "",
         "\t\t<float name=\"output\" />\n", false,
         {{"Cg", "2.100000", kFloatPassAll}, {"HLSL", "10.000000", kFloatPassAll}, {"GLSL", "3.000000", kFloatPassAll}}});
    return text;
}

std::string const& MayaShaderXML::MAYAFRAG_zkQuorMayaFresnel()
{
    static std::string const text = document(
        {"zkQuorMayaFresnel", "plumbing", "zkQuorMayaFresnel", "Combines inputs for the hair shader.",
         "\t\t<float name=\"IOR\" />\n\t\t<float4 name=\"shaderGeomInput\" />\n",
         "\t\t<float name=\"IOR\" value=\"1.5\" />\n", "\t\t<float name=\"fresnel\" />\n", false,
         {{"Cg", "2.1", kFresnelCgHLSL}, {"HLSL", "10.0", kFresnelCgHLSL}, {"GLSL", "3.0", kFresnelGLSL}}});
    return text;
}

// The function name lacks the prefix of the fragment's name, and functionName has to follow the
// source. The default melanin of 1 would give black hair; within the graph the melanin property
// takes its place, with 0.2 as its value.
std::string const& MayaShaderXML::MAYAFRAG_zkQuorMayaHairShaderBase()
{
    static std::string const text = document(
        {"zkQuorMayaHairShaderBase", "plumbing", "hairShaderBase", "Computes the hair color from melanin.",
         "\t\t<float name=\"base\" />\n\t\t<float3 name=\"baseColor\" />\n\t\t<float name=\"melanin\" />\n"
         "\t\t<float name=\"melaninRedness\" />\n\t\t<float name=\"melaninRandomize\" />\n"
         "\t\t<float name=\"fresnel\" />\n",
         "\t\t<float name=\"base\" value=\"1.0\" />\n\t\t<float3 name=\"baseColor\" value=\"1.0,1.0,1.0\" />\n"
         "\t\t<float name=\"melanin\" value=\"1.0\" />\n\t\t<float name=\"melaninRedness\" value=\"0.5\" />\n"
         "\t\t<float name=\"melaninRandomize\" value=\"0.0\" />\n\t\t<float name=\"fresnel\" value=\"1.0\" />\n",
         "\t\t<float3 name=\"output\" />\n", false,
         {{"Cg", "2.1", kHairBaseCgHLSL}, {"HLSL", "10.0", kHairBaseCgHLSL}, {"GLSL", "3.0", kHairBaseGLSL}}});
    return text;
}

// The property list has one entry for each parameter of the function, by the same name; a
// parameter added to the sources must be added here too. perVertexColor is marked as varying
// because it comes from the vertices. The output is Maya's surface shader struct, so its members
// can be read by Maya's own closing fragments.
std::string const& MayaShaderXML::MAYAFRAG_zkQuorMayaHairShaderCombiner()
{
    static std::string const text = document(
        {"zkQuorMayaHairShaderCombiner", "plumbing", "hairShaderCombiner", "Combines inputs for the hair shader.",
         "\t\t<float3 name=\"diffuseInput\" />\n\t\t<float3 name=\"specularInput\" />\n"
         "\t\t<float3 name=\"emissionInput\" />\n\t\t<float3 name=\"B\" />\n\t\t<float name=\"diffuse\" />\n"
         "\t\t<float3 name=\"diffuseColor\" />\n\t\t<float3 name=\"perVertexColor\" flags=\"varyingInputParam\" />\n"
         "\t\t<float name=\"roughness\" />\n\t\t<float name=\"IOR\" />\n\t\t<float name=\"shift\" />\n"
         "\t\t<float3 name=\"specularTint\" />\n\t\t<float3 name=\"specularTint2\" />\n"
         "\t\t<float3 name=\"transmissionTint\" />\n\t\t<float3 name=\"transparency\" />\n"
         "\t\t<float name=\"indirectDiffuse\" />\n\t\t<float name=\"indirectSpecular\" />\n"
         "\t\t<float3 name=\"IrradianceEnv\" />\n\t\t<float3 name=\"SpecularEnv\" />\n"
         "\t\t<float3 name=\"matteColor\" />\n\t\t<float name=\"matteOpacity\" />\n\t\t<float name=\"fresnel\" />\n",
         "\t\t<float3 name=\"B\" value=\"1.0,1.0,1.0\" />\n\t\t<float name=\"diffuse\" value=\"0.0\" />\n"
         "\t\t<float3 name=\"diffuseColor\" value=\"0.0,0.0,0.0\" />\n\t\t<float name=\"IOR\" value=\"1.5\" />\n"
         "\t\t<float name=\"shift\" value=\"2.2\" />\n\t\t<float3 name=\"specularTint\" value=\"1.0,1.0,1.0\" />\n"
         "\t\t<float3 name=\"specularTint2\" value=\"1.0,1.0,1.0\" />\n"
         "\t\t<float3 name=\"transmissionTint\" value=\"1.0,1.0,1.0\" />\n"
         "\t\t<float3 name=\"transparency\" value=\"0.0,0.0,0.0\" />\n"
         "\t\t<float name=\"indirectDiffuse\" value=\"1.0\" />\n\t\t<float name=\"indirectSpecular\" value=\"1.0\" />\n"
         "\t\t<float3 name=\"IrradianceEnv\" value=\"0.0,0.0,0.0\" />\n"
         "\t\t<float3 name=\"SpecularEnv\" value=\"0.0,0.0,0.0\" />\n"
         "\t\t<float3 name=\"matteColor\" value=\"0.0,0.0,0.0\" />\n"
         "\t\t<float name=\"matteOpacity\" value=\"1.0\" />\n\t\t<float name=\"fresnel\" value=\"1.0\" />\n",
         "\t\t<struct name=\"output\" struct_name=\"mayaSurfaceShaderOutput\" />\n", false,
         {{"Cg", "2.1", kCombinerCgHLSL}, {"HLSL", "11.0", kCombinerCgHLSL}, {"GLSL", "3.0", kCombinerGLSL}}});
    return text;
}

// The output bears the fragment's own name, and the graph's connection to the light accumulator
// reads it by that name. Properties and defaults are kept in separate constants because of their
// length.
std::string const& MayaShaderXML::MAYAFRAG_zkQuorMayaHairSpecular()
{
    static std::string const text = document(
        {"zkQuorMayaHairSpecular", "plumbing", "zkQuorMayaHairSpecular", "Computes Physical Hair Specular Component",
         kSpecularProperties, kSpecularValues, "\t\t<float3 name=\"zkQuorMayaHairSpecular\" />\n", false,
         {{"Cg", "2.100000", kSpecularCgHLSL}, {"HLSL", "10.000000", kSpecularCgHLSL},
          {"GLSL", "3.000000", kSpecularGLSL}}});
    return text;
}

// Has no default values; the graph exposes both inputs as its emissionColor and emission
// properties.
std::string const& MayaShaderXML::MAYAFRAG_zkQuorMayaShaderEmission()
{
    static std::string const text = document(
        {"zkQuorMayaShaderEmission", "plumbing", "zkQuorMayaShaderEmission",
         "Fragment for the arnold standard shader emission component.",
         "\t\t<float3 name=\"emissionColor\" />\n\t\t<float name=\"emission\" />\n", "",
         "\t\t<float3 name=\"outColor\" />\n", false,
         {{"Cg", "2.100000", kEmissionCgHLSL}, {"HLSL", "11.0", kEmissionCgHLSL}, {"GLSL", "3.0", kEmissionGLSL}}});
    return text;
}

// The graph runs from the lights to the surface struct. Lambert diffuse and the hair specular go
// into Maya's 16-light accumulator, its sums go to the combiner, and Maya's fragments finish the
// surface. Roughness sets the lobe widths: at 0.2 the blend from 2 to 10 gives 3.6 degrees for R,
// and twice that, 7.2, for TRT through spread. The shift property is multiplied by shiftConvert,
// -1, and feeds both lobes.
std::string const& MayaShaderXML::MAYAFRAG_zkQuorMayaQuorShaderGraph()
{
    // Taken over as it is, without document(), since a graph has another XML structure than a
    // fragment. Each ref in it must be one of Maya's own fragments or one registered below; the
    // names on the left are local to the graph.
    static std::string const text = kGraph;
    return text;
}

// Adds what the fragment manager lacks and leaves what it has, so calling it again is harmless.
// Nothing is returned: problems go to the error stream, and a caller has to ask the manager
// whether the graph exists.
void registerMayaShaderFragments()
{
    MHWRender::MRenderer* const renderer = MHWRender::MRenderer::theRenderer();
    MHWRender::MFragmentManager* const manager = renderer ? renderer->getFragmentManager() : nullptr;
    // Without a renderer or fragment manager, as in a session with no viewport, there is nothing
    // to register with.
    if (!manager)
        return;
    struct Entry
    {
        char const* name;
        // A function and not the text, so the XML is built only for a fragment that is really
        // missing.
        std::string const& (*text)();
    };
    // Each name must equal the one inside the XML: it is used to look the fragment up and to check
    // the manager's answer.
    Entry const fragments[] = {
        {"zkQuorMayaThickCurvesShaderFragment", MayaShaderXML::MAYAFRAG_zkQuorMayaThickCurvesShaderFragment},
        {"zkQuorMayaCPVShaderFragment", MayaShaderXML::MAYAFRAG_zkQuorMayaCPVShaderFragment},
        {"zkQuorMayaFloat3PassThrough", MayaShaderXML::MAYAFRAG_zkQuorMayaFloat3PassThrough},
        {"zkQuorMayaFloatPassThrough", MayaShaderXML::MAYAFRAG_zkQuorMayaFloatPassThrough},
        {"zkQuorMayaFresnel", MayaShaderXML::MAYAFRAG_zkQuorMayaFresnel},
        {"zkQuorMayaHairSpecular", MayaShaderXML::MAYAFRAG_zkQuorMayaHairSpecular},
        {"zkQuorMayaShaderEmission", MayaShaderXML::MAYAFRAG_zkQuorMayaShaderEmission},
        {"zkQuorMayaHairShaderBase", MayaShaderXML::MAYAFRAG_zkQuorMayaHairShaderBase},
        {"zkQuorMayaHairShaderCombiner", MayaShaderXML::MAYAFRAG_zkQuorMayaHairShaderCombiner},
    };
    for (Entry const& fragment : fragments)
    {
        // A name that is already known is kept as it is, so an edited source does not take effect
        // until the host forgets the old fragment.
        if (manager->hasFragment(fragment.name))
            continue;
        // The manager answers the name of the added fragment; any other answer means that it
        // refused the XML. The loop goes on, so one run reports all the fragments that fail.
        if (manager->addShadeFragmentFromBuffer(fragment.text().c_str(), false) != fragment.name)
            std::cerr << "Unable to load/source MAYAFRAG_" << fragment.name << " shader fragment." << std::endl;
    }
    // Comes after the loop because the graph's references must resolve when it is added. The test
    // for an existing graph runs first, and the short-circuit then skips building and adding it.
    // It is tried even after a fragment failed, and reports its own failure.
    char const* const graph = "zkQuorMayaQuorShaderGraph";
    if (!manager->hasFragment(graph) &&
        manager->addFragmentGraphFromBuffer(MayaShaderXML::MAYAFRAG_zkQuorMayaQuorShaderGraph().c_str()) != graph)
        std::cerr << "Unable to load/source MAYAFRAG_" << graph << " shader graph." << std::endl;
}

} // namespace ZK
