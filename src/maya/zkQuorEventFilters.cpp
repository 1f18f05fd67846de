/*
 * Turns Qt events seen by two event filters into calls on registered receivers. The key filter
 * handles its shortcuts first, then records presses of the keys of interest until their release,
 * which isPressed() reports. The brush filter stores the latest pointer position in x and y, then
 * passes itself to its receivers, so they can read that position or call its event helpers.
 * Receivers are kept as plain pointers and must be removed before they are destroyed.
 */
#include "zkQuorEventFilters.h"

#include <cmath>

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QTabletEvent>

namespace
{

bool isTablet(QEvent::Type type)
{
    return type == QEvent::TabletMove || type == QEvent::TabletPress || type == QEvent::TabletRelease;
}

bool isMouse(QEvent::Type type)
{
    return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease || type == QEvent::MouseMove;
}

short roundedPixel(qreal value)
{
    // Rounds rather than truncates, so 12.6 gives 13 where a plain cast would give 12.
    return static_cast<short>(std::lround(value));
}

} // namespace

// ---------------------------------------------------------------------------
// zkQuorKeyEventFilter

zkQuorKeyEventFilter::zkQuorKeyEventFilter() : QObject(nullptr) {}

void zkQuorKeyEventFilter::addReceiver(zkQuorKeyEventReceiver* receiver)
{
    if (receiver)
        receivers.insert(receiver);
}

void zkQuorKeyEventFilter::removeReceiver(zkQuorKeyEventReceiver* receiver)
{
    receivers.erase(receiver);
}

void zkQuorKeyEventFilter::addKeyInterest(int key)
{
    keyInterests.insert(key);
}

bool zkQuorKeyEventFilter::isPressed(int key) const
{
    return pressedKeys.count(key) > 0;
}

bool zkQuorKeyEventFilter::eventFilter(QObject*, QEvent* event)
{
    if (!event)
        return false;
    if (event->type() == QEvent::KeyPress)
    {
        int const key = static_cast<QKeyEvent*>(event)->key();
        // The modifiers come from the application's current state and not from the key event
        // itself.
        Qt::KeyboardModifiers const modifiers = QGuiApplication::keyboardModifiers();
        bool const shift = modifiers.testFlag(Qt::ShiftModifier);
        bool const control = modifiers.testFlag(Qt::ControlModifier);
        // A receiver may remove itself while it is called.
        std::set<zkQuorKeyEventReceiver*> const current = receivers;
        // Redo must be tested before undo: the undo test ignores Shift, so in the other order
        // Ctrl+Shift+Z would undo.
        if (key == Qt::Key_Z && shift && control)
        {
            for (zkQuorKeyEventReceiver* receiver : current)
                receiver->redo();
            return true;
        }
        if (key == Qt::Key_Z && control)
        {
            for (zkQuorKeyEventReceiver* receiver : current)
                receiver->undo();
            return true;
        }
        if (key == Qt::Key_BracketLeft)
        {
            for (zkQuorKeyEventReceiver* receiver : current)
                receiver->decreaseBrushSize();
            return true;
        }
        if (key == Qt::Key_BracketRight)
        {
            for (zkQuorKeyEventReceiver* receiver : current)
                receiver->increaseBrushSize();
            return true;
        }
        // Reached only by presses that no shortcut above took: Z without Ctrl can be recorded
        // here, '[' cannot, even when it is a key of interest.
        if (keyInterests.count(key))
        {
            pressedKeys.insert(key);
            return true;
        }
        return false;
    }
    // Only the release of a recorded key is consumed, since erase() returns 0 for a key that is
    // not in the set; other releases pass on to the watched object.
    if (event->type() == QEvent::KeyRelease)
        return pressedKeys.erase(static_cast<QKeyEvent*>(event)->key()) > 0;
    return false;
}

// ---------------------------------------------------------------------------
// zkQuorBrushEventFilter

zkQuorBrushEventFilter::zkQuorBrushEventFilter() : QObject(nullptr) {}

void zkQuorBrushEventFilter::addReceiver(zkQuorBrushEventReceiver* receiver)
{
    if (receiver)
        receivers.insert(receiver);
}

void zkQuorBrushEventFilter::removeReceiver(zkQuorBrushEventReceiver* receiver)
{
    receivers.erase(receiver);
}

float zkQuorBrushEventFilter::eventPressure(QEvent* event)
{
    if (!event || !isTablet(event->type()))
        return 1.0f;
    auto* tablet = static_cast<QTabletEvent*>(event);
    if (tablet->pointCount() == 0)
        return 1.0f;
    return static_cast<float>(tablet->point(0).pressure());
}

void zkQuorBrushEventFilter::eventCoordinates(QEvent* event, short& x_, short& y_)
{
    if (!event || !(isMouse(event->type()) || isTablet(event->type())))
        return;
    // One cast serves both kinds because QMouseEvent and QTabletEvent both derive from
    // QPointerEvent.
    auto* pointer = static_cast<QPointerEvent*>(event);
    if (pointer->pointCount() == 0)
        return;
    QPointF const position = pointer->point(0).position();
    x_ = roundedPixel(position.x());
    y_ = roundedPixel(position.y());
}

int zkQuorBrushEventFilter::eventButton(QEvent* event)
{
    if (!event)
        return 0;
    if (event->type() == QEvent::TabletPress)
    {
        // The tool is told by the kind of pointing device, so turning a pen to its eraser end
        // changes the button from 1 to 2.
        QPointingDevice const* device = static_cast<QTabletEvent*>(event)->pointingDevice();
        if (!device)
            return 0;
        if (device->pointerType() == QPointingDevice::PointerType::Pen)
            return 1;
        if (device->pointerType() == QPointingDevice::PointerType::Eraser)
            return 2;
        return 0;
    }
    if (event->type() == QEvent::MouseButtonPress)
    {
        Qt::MouseButton const button = static_cast<QMouseEvent*>(event)->button();
        return button == Qt::LeftButton ? 1 : button == Qt::RightButton ? 2 : 0;
    }
    return 0;
}

bool zkQuorBrushEventFilter::eventFilter(QObject*, QEvent* event)
{
    if (!event)
        return false;
    if (event->type() == QEvent::MouseMove)
    {
        // The position is stored before the calls because receivers get only the filter and read x
        // and y from it.
        eventCoordinates(event, x, y);
        // Looping over a copy keeps the iterators valid; receivers added or removed during the
        // calls count from the next event on.
        std::set<zkQuorBrushEventReceiver*> const current = receivers;
        for (zkQuorBrushEventReceiver* receiver : current)
            receiver->move(*this);
    }
    else if (event->type() == QEvent::Leave)
    {
        // A Leave event is neither a mouse nor a tablet type, so x and y keep the last position
        // stored.
        eventCoordinates(event, x, y);
        std::set<zkQuorBrushEventReceiver*> const current = receivers;
        for (zkQuorBrushEventReceiver* receiver : current)
            receiver->leave(*this);
    }
    return false;
}
