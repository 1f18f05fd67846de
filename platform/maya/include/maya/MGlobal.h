/*
 * Gives static access to the host as a whole: its run state, its command language, its message
 * display and its selection. Nothing is kept in the class, so calls act on state shared by the
 * entire session, and a change of selection made here is seen by all other code.
 */
#pragma once

#include "MDoubleArray.h"
#include "MIntArray.h"
#include "MStatus.h"
#include "MString.h"
#include "MStringArray.h"

class MSelectionList;
class MRichSelection;

class MGlobal
{
public:
    enum MMayaState
    {
        kBatch,
        kInteractive,
        kBaseUIMode,
        kLibraryApp
    };

    // With a and b selected and b and c given, kReplaceList leaves b and c, kXORWithList a and c,
    // kAddToList all three, and kRemoveFromList just a.
    enum ListAdjustment
    {
        kReplaceList,
        kXORWithList,
        kAddToList,
        kRemoveFromList,
        kAddToHeadOfList
    };

    static MMayaState mayaState(MStatus* status = nullptr);

    // Runs text of the command language. The result forms give the last
    // command's result.
    static MStatus executeCommand(MString const& command, bool displayEnabled = false, bool undoEnabled = false);
    static MStatus executeCommand(MString const& command, MString& result, bool displayEnabled = false,
                                  bool undoEnabled = false);
    static MStatus executeCommand(MString const& command, MStringArray& result, bool displayEnabled = false,
                                  bool undoEnabled = false);
    // The variable must be exactly an int. A short or float variable cannot bind to a result
    // reference, so it converts to bool, picks the form without a result and stays unwritten.
    static MStatus executeCommand(MString const& command, int& result, bool displayEnabled = false,
                                  bool undoEnabled = false);
    static MStatus executeCommand(MString const& command, double& result, bool displayEnabled = false,
                                  bool undoEnabled = false);
    // Returns the text directly, so failure shows only through status; an empty string may also be
    // a valid result.
    static MString executeCommandStringResult(MString const& command, bool displayEnabled = false,
                                              bool undoEnabled = false, MStatus* status = nullptr);
    static MStatus sourceFile(MString const& fileName);

    static void displayInfo(MString const& text);
    static void displayWarning(MString const& text);
    static void displayError(MString const& text);

    static MStatus getActiveSelectionList(MSelectionList& list, bool orderedSelectionIfAvailable = false);
    // Replaces the selection by default, unlike selectByName. To change it for a while, save it
    // first with getActiveSelectionList and set it back afterwards.
    static MStatus setActiveSelectionList(MSelectionList const& list, ListAdjustment adjustment = kReplaceList);
    // The soft selection while it is on; otherwise the active selection
    // (every weight 1) when defaultToActiveSelection is set, else failure.
    static MStatus getRichSelection(MRichSelection& selection, bool defaultToActiveSelection = true);
    static MStatus setRichSelection(MRichSelection const& selection);
    // Adds by default: selecting a and then b by name leaves both selected. Pass kReplaceList to
    // start afresh.
    static MStatus selectByName(MString const& name, ListAdjustment adjustment = kAddToList);
    // Resolves the name into the caller's list and leaves the active selection alone, which makes
    // it the way to look up a node by name.
    static MStatus getSelectionListByName(MString const& name, MSelectionList& list);
};
