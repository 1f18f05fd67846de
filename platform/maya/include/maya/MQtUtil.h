// The host's Qt integration: its main window, the Qt widgets behind the
// host's named windows, layouts, menus and menu items, and placing a
// plug-in's widget into a host layout. Available when the host runs with
// its user interface (see quorhost/QuorHostInterface.h); otherwise every
// lookup answers null.
#pragma once

#include "MString.h"

class QAction;
class QObject;
class QString;
class QWidget;

class MQtUtil
{
public:
    // The host's main window; null without a user interface.
    static QWidget* mainWindow();
    // The layout (or window) new controls are placed in, as set by the
    // layout commands and "setParent"; null when there is none.
    static QWidget* getCurrentParent();

    // The control, layout, window or menu item of a name: a full name
    // ("window|layout|control") or the short name after the last "|".
    // Null when there is none.
    static QWidget* findControl(MString const& controlName, QObject const* ancestor = nullptr);
    static QWidget* findLayout(MString const& layoutName, QObject const* ancestor = nullptr);
    static QWidget* findWindow(MString const& windowName);
    static QAction* findMenuItem(MString const& itemName);

    // Adds the widget to a host layout (a widget returned by
    // getCurrentParent or findLayout), under the widget's object name, and
    // returns its full name; empty when the layout is not a host layout.
    static MString addWidgetToMayaLayout(QWidget* control, QWidget* layout, MString const& beforeUIElement = MString());

    // The full "|"-separated name of a host UI element; empty for null.
    static MString fullName(QObject const* uiElement);

    static QString toQString(MString const& text);
    static MString toMString(QString const& text);
};
