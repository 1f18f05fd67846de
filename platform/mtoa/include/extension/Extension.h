/*
 * Collects what an extension library needs and which host node types it can translate. The
 * library's init function receives a CExtension and fills it through Requires and
 * RegisterTranslator; the integration later reads the lists to run initializers and create
 * translators. The stored function pointers lead into the library, so they may be called only
 * while it is loaded.
 */
#pragma once

#include <string>
#include <vector>

#include <maya/MStatus.h>
#include <maya/MString.h>

#include "mtoa_api.h"

// What the integration hands a translator's node initializer.
struct MTOA_API CAbTranslator
{
    MString name;
    MString arnold;
    MString maya;
    MString provider;
};

// The result is cast straight from void* to CNodeTranslator*, so a creator must return exactly
// that pointer type.
typedef void* (*TCreatorFunction)();
typedef void (*TNodeInitFunction)(CAbTranslator);

// One loaded extension library: what it needs and the translators it offers.
class MTOA_API CExtension
{
public:
    struct Translator
    {
        std::string mayaType;
        std::string name;
        TCreatorFunction creator = nullptr;
        TNodeInitFunction initializer = nullptr;
    };

    explicit CExtension(std::string const& file = std::string()) : m_file(file) {}
    virtual ~CExtension() = default;

    MStatus Requires(MString const& plugin);
    MStatus RegisterTranslator(MString const& mayaTypeName, MString const& translatorName, TCreatorFunction creator,
                               TNodeInitFunction nodeInitializer = nullptr);

    std::vector<std::string> const& required() const { return m_required; }
    std::vector<Translator> const& translators() const { return m_translators; }
    std::string const& file() const { return m_file; }

private:
    std::string m_file;
    std::vector<std::string> m_required;
    std::vector<Translator> m_translators;
};

extern "C" {
typedef void (*ExtensionInitFunction)(CExtension& extension);
typedef void (*ExtensionDeinitFunction)(CExtension& extension);
}
