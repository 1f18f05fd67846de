// Qt event filters that carry keyboard and pointer input from the host's
// windows to interested objects (main thread, inside Qt's event delivery).
//
// zkQuorKeyEventFilter gives the groom brush tool its shortcuts: Ctrl+Z
// undo, Ctrl+Shift+Z redo, '[' and ']' a smaller or larger brush, and it
// records which keys of interest are held down. zkQuorBrushEventFilter
// forwards pointer moves and departures to its receivers and reads
// pressure, position and button from mouse and tablet events.
#pragma once

#include <set>

#include <QObject>

class QEvent;
class zkQuorBrushEventFilter;

// Told about shortcut keys; receivers are not owned by the filter.
class zkQuorKeyEventReceiver
{
public:
    virtual void undo() {}
    virtual void redo() {}
    virtual void decreaseBrushSize() {}
    virtual void increaseBrushSize() {}
};

class zkQuorKeyEventFilter : public QObject
{
    Q_OBJECT
public:
    zkQuorKeyEventFilter();

    // A null receiver, or one already present (absent, for removal), changes nothing.
    void addReceiver(zkQuorKeyEventReceiver* receiver);
    void removeReceiver(zkQuorKeyEventReceiver* receiver);
    void addKeyInterest(int key);
    bool isPressed(int key) const;

    // True consumes the event.
    bool eventFilter(QObject* watched, QEvent* event) override;

    std::set<zkQuorKeyEventReceiver*> receivers;
    std::set<int> pressedKeys;
    std::set<int> keyInterests;
};

// Told about pointer moves and departures.
class zkQuorBrushEventReceiver
{
public:
    virtual void press(zkQuorBrushEventFilter&) {}
    virtual void drag(zkQuorBrushEventFilter&) {}
    virtual void release(zkQuorBrushEventFilter&) {}
    virtual void move(zkQuorBrushEventFilter&) {}
    virtual void leave(zkQuorBrushEventFilter&) {}
};

class zkQuorBrushEventFilter : public QObject
{
    Q_OBJECT
public:
    Q_INVOKABLE zkQuorBrushEventFilter();

    void addReceiver(zkQuorBrushEventReceiver* receiver);
    void removeReceiver(zkQuorBrushEventReceiver* receiver);

    // Never consumes the event.
    bool eventFilter(QObject* watched, QEvent* event) override;

    // Pen pressure of a tablet event; 1 for every other event.
    float eventPressure(QEvent* event);
    // The position of a mouse or tablet event's first point, rounded to the
    // nearest pixel (halves away from zero); other events leave x and y.
    void eventCoordinates(QEvent* event, short& x, short& y);
    // Tablet press: 1 pen, 2 eraser; mouse press: 1 left, 2 right; else 0.
    int eventButton(QEvent* event);

    std::set<zkQuorBrushEventReceiver*> receivers;
    short x = 0;
    short y = 0;
};
