// Shader instances of the viewport: stock shaders, shaders built from
// fragment graphs and shaders of surface-shader nodes. An instance knows its
// parameters (a stock shader's own list, the properties of a fragment
// graph) and records the values set on them.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "MDagPath.h"
#include "MHWGeometry.h"
#include "MObject.h"
#include "MStatus.h"
#include "MString.h"
#include "MStringArray.h"

namespace MHWRender
{

class MShaderInstance
{
public:
    // Unknown parameter names (or values of the wrong size) give kInvalidParameter.
    MStatus setParameter(MString const& name, float value);
    MStatus setParameter(MString const& name, float const* value);
    MStatus setParameter(MString const& name, bool value);
    MStatus setParameter(MString const& name, int value);
    void parameterList(MStringArray& list) const;
    // The vertex streams the shader reads.
    MStatus requiredVertexBuffers(MVertexBufferDescriptorList& list) const;

    // Stand-in records: what the instance was made from and the values set.
    std::string const& source() const { return m_source; }            // stock shader or fragment graph name
    std::string const& structOutput() const { return m_structOutput; }
    bool isStock() const { return m_stock >= 0; }
    int stockShader() const { return m_stock; }
    // The values last set on the parameter; null when none was set.
    std::vector<float> const* parameterValues(std::string const& name) const;
    int parameterSets() const { return m_sets; }

private:
    friend class MShaderManager;
    MShaderInstance() = default;
    ~MShaderInstance() = default;

    struct Parameter
    {
        int size = 1;   // floats it takes
        std::vector<float> values;
        bool set = false;
    };
    MStatus setFloats(MString const& name, float const* values, int size);

    std::string m_source;
    std::string m_structOutput;
    int m_stock = -1;
    std::map<std::string, Parameter> m_parameters;
    std::vector<std::string> m_order;
    MVertexBufferDescriptorList m_requirements;
    int m_sets = 0;
};

class MShaderManager
{
public:
    enum MStockShader
    {
        k3dSolidShader = 0,
        k3dBlinnShader = 1,
        k3dDefaultMaterialShader = 2,
        k3dSolidTextureShader = 3,
        k3dCPVFatPointShader = 4,
        k3dColorLookupFatPointShader = 5,
        k3dShadowerShader = 6,
        k3dDepthShader = 7,
        k3dFatPointShader = 9,
        k3dThickLineShader = 11,
        k3dCPVSolidShader = 18
    };

    MShaderInstance* getStockShader(MStockShader shader, void* preCallback = nullptr,
                                    void* postCallback = nullptr) const;
    // A shader of a registered fragment graph with the member of its struct
    // output to shade with; null when the fragment manager knows no such graph.
    MShaderInstance* getFragmentShader(MString const& fragmentName, MString const& structOutputName,
                                       bool decorateFragment, void* preCallback = nullptr,
                                       void* postCallback = nullptr) const;
    // The shader of a surface-shader node for a path; null for nodes that
    // are not surface shaders.
    MShaderInstance* getShaderFromNode(MObject const& shaderNode, MDagPath const& path, void* linkLostCallback = nullptr,
                                       void* linkLostUserData = nullptr, void* preCallback = nullptr,
                                       void* postCallback = nullptr, bool nonTextured = false) const;
    void releaseShader(MShaderInstance* shader) const;
};

} // namespace MHWRender
