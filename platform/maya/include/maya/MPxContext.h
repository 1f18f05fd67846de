// A tool context: the host routes pointer input to the current one. Plug-ins
// derive from it and are created by their context command (MPxContextCommand).
#pragma once

#include "MCursor.h"
#include "MStatus.h"
#include "MString.h"

class MEvent;

namespace MHWRender
{
class MUIDrawManager;
class MFrameContext;
} // namespace MHWRender

class MPxContext
{
public:
    enum ImageIndex
    {
        kImage1 = 0,
        kImage2,
        kImage3
    };

    MPxContext();
    virtual ~MPxContext();

    // Called when the context becomes the current tool and when it stops being it.
    virtual void toolOnSetup(MEvent& event);
    virtual void toolOffCleanup();
    // Viewport 2.0 pointer handlers; the host's own do nothing and succeed.
    virtual MStatus doPress(MEvent& event, MHWRender::MUIDrawManager& drawManager,
                            MHWRender::MFrameContext const& context);
    virtual MStatus doRelease(MEvent& event, MHWRender::MUIDrawManager& drawManager,
                              MHWRender::MFrameContext const& context);
    virtual MStatus doDrag(MEvent& event, MHWRender::MUIDrawManager& drawManager,
                           MHWRender::MFrameContext const& context);
    virtual MStatus doPtrMoved(MEvent& event, MHWRender::MUIDrawManager& drawManager,
                               MHWRender::MFrameContext const& context);
    virtual void getClassName(MString& name) const;

    MStatus setTitleString(MString const& title);
    MString titleString() const { return m_title; }
    MStatus setImage(MString const& image, ImageIndex index);
    MString image(ImageIndex index, MStatus* status = nullptr) const;
    MStatus setHelpString(MString const& text);
    MStatus setCursor(MCursor const& cursor);

    // What the host shows for the context (stand-in only).
    MString helpString() const { return m_help; }
    MCursor cursor() const { return m_cursor; }

private:
    MString m_title;
    MString m_images[3];
    MString m_help;
    MCursor m_cursor;
};
