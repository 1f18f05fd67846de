// The key and brush event filters: shortcuts reach the receivers with the
// application's modifiers, held keys of interest are tracked, and pointer
// events are read for position, pressure and button.
#include <memory>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QTabletEvent>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <quorhost/QuorHostTools.h>

#include "tool_test_support.h"
#include "zkQuorEventFilters.h"

namespace
{

// The tests see the filters through receivers that count their calls. Key events go either through
// Qt's delivery to a window, which shows what the receivers get, or straight into eventFilter(),
// which shows whether the filter consumes them. Brush events are built by hand and read through
// the filter's accessors or sent through eventFilter(). The last test leaves the isolated filters
// and drives the tool's own one through the view window.
struct Counting : zkQuorKeyEventReceiver
{
    int undos = 0, redos = 0, smaller = 0, larger = 0;
    void undo() override { ++undos; }
    void redo() override { ++redos; }
    void decreaseBrushSize() override { ++smaller; }
    void increaseBrushSize() override { ++larger; }
};

struct Watching : zkQuorBrushEventReceiver
{
    int moves = 0, leaves = 0;
    void move(zkQuorBrushEventFilter&) override { ++moves; }
    void leave(zkQuorBrushEventFilter&) override { ++leaves; }
};

// A window with the filter installed; keys go through Qt's delivery.
class KeyFilter : public ::testing::Test
{
protected:
    // The receiver is added twice and followed by a null. The tests then expect one call per key,
    // so a duplicate must not be stored again and a null must not be called.
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->installEventFilter(&filter);
        filter.addReceiver(&receiver);
        filter.addReceiver(&receiver);
        filter.addReceiver(nullptr);
        // The brackets are registered as keys of interest although they are also shortcuts, so
        // that a test can tell which of the two roles wins.
        for (int key : {'B', 'C', 'M', '[', ']'})
            filter.addKeyInterest(key);
    }
    void TearDown() override
    {
        // Leave no modifier held for the next test.
        QTest::keyRelease(window.get(), Qt::Key_A);
    }

    // Members are destroyed in reverse order: the window goes first, while the filter installed on
    // it and the receiver still exist.
    zkQuorKeyEventFilter filter;
    Counting receiver;
    std::unique_ptr<QWidget> window;
};

// Calls the filter directly, since delivery through a window would hide the return value: true
// means the event was consumed. The watched object is a throwaway.
bool filterKey(zkQuorKeyEventFilter& filter, QEvent::Type type, int key)
{
    QKeyEvent event(type, key, Qt::NoModifier);
    QObject watched;
    return filter.eventFilter(&watched, &event);
}

} // namespace

TEST_F(KeyFilter, ShortcutsCallTheReceiversOncePerKey)
{
    struct Case
    {
        char const* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int undos, redos, smaller, larger;
    };
    // Shift alone decides between undo and redo, and Z without Ctrl does nothing. The bracket rows
    // carry differing modifiers (none, Alt with Ctrl, Shift) and still expect the size change.
    Case const cases[] = {
        {"ctrl z", Qt::Key_Z, Qt::ControlModifier, 1, 0, 0, 0},
        {"ctrl shift z", Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, 0, 1, 0, 0},
        {"z", Qt::Key_Z, Qt::NoModifier, 0, 0, 0, 0},
        {"shift z", Qt::Key_Z, Qt::ShiftModifier, 0, 0, 0, 0},
        {"[", Qt::Key_BracketLeft, Qt::NoModifier, 0, 0, 1, 0},
        {"alt ctrl [", Qt::Key_BracketLeft, Qt::AltModifier | Qt::ControlModifier, 0, 0, 1, 0},
        {"]", Qt::Key_BracketRight, Qt::ShiftModifier, 0, 0, 0, 1},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Assigning a new value sets the counts to zero but keeps the address, so the pointer held
        // by the filter stays valid.
        receiver = Counting();
        QTest::keyPress(window.get(), c.key, c.modifiers);
        EXPECT_EQ(receiver.undos, c.undos);
        EXPECT_EQ(receiver.redos, c.redos);
        EXPECT_EQ(receiver.smaller, c.smaller);
        EXPECT_EQ(receiver.larger, c.larger);
        QTest::keyRelease(window.get(), c.key, c.modifiers);
    }
    EXPECT_TRUE(filter.pressedKeys.empty()) << "'[' and ']' act before the interest test";
}

TEST_F(KeyFilter, HeldKeysOfInterestAreTrackedAndConsumed)
{
    EXPECT_TRUE(filterKey(filter, QEvent::KeyPress, Qt::Key_B));
    // A held key can send its press again. The repeat is consumed like the first press but must
    // not be counted, or the single release below would leave B held.
    EXPECT_TRUE(filterKey(filter, QEvent::KeyPress, Qt::Key_B));
    EXPECT_TRUE(filter.isPressed(Qt::Key_B));
    EXPECT_TRUE(filterKey(filter, QEvent::KeyRelease, Qt::Key_B));
    EXPECT_FALSE(filter.isPressed(Qt::Key_B)) << "two presses and one release leave B up";
    // B is already up, so this release belongs to no tracked press and is passed on.
    EXPECT_FALSE(filterKey(filter, QEvent::KeyRelease, Qt::Key_B));
    EXPECT_FALSE(filterKey(filter, QEvent::KeyRelease, Qt::Key_M)) << "never pressed";
    // Q was not registered with addKeyInterest(), so its press is neither consumed nor tracked.
    EXPECT_FALSE(filterKey(filter, QEvent::KeyPress, Qt::Key_Q));
    EXPECT_FALSE(filter.isPressed(Qt::Key_Q));
    QEvent other(QEvent::FocusIn);
    EXPECT_FALSE(filter.eventFilter(window.get(), &other));

    // One removal is enough although SetUp() added the receiver twice, and removing null is
    // accepted. The bracket press that follows must then leave the count at 0.
    filter.removeReceiver(&receiver);
    filter.removeReceiver(nullptr);
    QTest::keyPress(window.get(), Qt::Key_BracketLeft);
    EXPECT_EQ(receiver.smaller, 0);
}

TEST(BrushFilter, ReadsPositionPressureAndButtonOfPointerEvents)
{
    zkQuorBrushEventFilter filter;
    // Both halves are chosen to pin the rounding, which goes away from zero: 10.5 gives 11 and
    // -2.5 gives -3. Truncation would give 10 and -2, and rounding halves upwards would give -2
    // for y.
    QPointF const at(10.5, -2.5);
    QMouseEvent press(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // The start values differ from the expected ones, so a call that wrote nothing would show.
    short x = 7, y = 7;
    filter.eventCoordinates(&press, x, y);
    EXPECT_EQ(x, 11);
    EXPECT_EQ(y, -3);
    // A mouse reports no pressure of its own, so its events count as full pressure.
    EXPECT_EQ(filter.eventPressure(&press), 1.0f);
    // The codes are 1 for left, 2 for right and 0 for the rest, which covers the middle button and
    // a move without a button.
    EXPECT_EQ(filter.eventButton(&press), 1);
    QMouseEvent right(QEvent::MouseButtonPress, at, at, Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    EXPECT_EQ(filter.eventButton(&right), 2);
    QMouseEvent middle(QEvent::MouseButtonPress, at, at, Qt::MiddleButton, Qt::MiddleButton, Qt::NoModifier);
    EXPECT_EQ(filter.eventButton(&middle), 0);
    QMouseEvent move(QEvent::MouseMove, at, at, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    EXPECT_EQ(filter.eventButton(&move), 0);
    QEvent leave(QEvent::Leave);
    x = 4;
    filter.eventCoordinates(&leave, x, y);
    EXPECT_EQ(x, 4) << "other events leave the position";

    struct Case
    {
        QPointingDevice::PointerType pointer;
        int button;
    };
    // For a pen press the pointer type decides the code, not the button: the events below all
    // carry the left button, yet the eraser has to give 2 and the cursor 0.
    Case const pens[] = {{QPointingDevice::PointerType::Pen, 1},
                         {QPointingDevice::PointerType::Eraser, 2},
                         {QPointingDevice::PointerType::Cursor, 0}};
    for (Case const& c : pens)
    {
        QPointingDevice const device("tablet", 1, QInputDevice::DeviceType::Stylus, c.pointer,
                                     QInputDevice::Capability::Pressure | QInputDevice::Capability::Position, 1, 2);
        QTabletEvent tablet(QEvent::TabletPress, &device, QPointF(3.4, 5.6), QPointF(3.4, 5.6), 0.375, 0.0f, 0.0f,
                            0.0f, 0.0, 0.0f, Qt::NoModifier, Qt::LeftButton, Qt::LeftButton);
        EXPECT_FLOAT_EQ(filter.eventPressure(&tablet), 0.375f);
        EXPECT_EQ(filter.eventButton(&tablet), c.button);
        filter.eventCoordinates(&tablet, x, y);
        // Nearest whole numbers again: 3.4 goes down to 3 and 5.6 up to 6.
        EXPECT_EQ(x, 3);
        EXPECT_EQ(y, 6);
        // While a pen moves, the left button is still among the held buttons but is not the one
        // that caused the event. The code is then 0 even for the pen and the eraser, while the
        // pressure is still read.
        QTabletEvent moving(QEvent::TabletMove, &device, QPointF(1, 1), QPointF(1, 1), 0.5, 0.0f, 0.0f, 0.0f, 0.0,
                            0.0f, Qt::NoModifier, Qt::NoButton, Qt::LeftButton);
        EXPECT_FLOAT_EQ(filter.eventPressure(&moving), 0.5f);
        EXPECT_EQ(filter.eventButton(&moving), 0);
    }
}

TEST(BrushFilter, ForwardsMovesAndDeparturesWithoutConsumingThem)
{
    zkQuorBrushEventFilter filter;
    Watching watching;
    filter.addReceiver(&watching);
    // Added twice on purpose: the single move below must be reported once.
    filter.addReceiver(&watching);
    QObject watched;
    QPointF const at(20.0, 30.0);
    QMouseEvent move(QEvent::MouseMove, at, at, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // False lets the event travel on to the watched object, so the filter listens without taking
    // input away from the window.
    EXPECT_FALSE(filter.eventFilter(&watched, &move));
    EXPECT_EQ(watching.moves, 1);
    EXPECT_EQ(filter.x, 20);
    EXPECT_EQ(filter.y, 30);
    QEvent leave(QEvent::Leave);
    EXPECT_FALSE(filter.eventFilter(&watched, &leave));
    EXPECT_EQ(watching.leaves, 1);
    // Leaving keeps the last known position, as the event carries none that the filter reads.
    EXPECT_EQ(filter.x, 20);
    QMouseEvent press(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    EXPECT_FALSE(filter.eventFilter(&watched, &press));
    // A press is passed on too and does not count as a move.
    EXPECT_EQ(watching.moves, 1);
}

TEST_F(GroomTool, ShortcutsReachTheToolThroughTheViewWindow)
{
    QWidget* window = viewWindow();
    // Undo and redo of a stroke.
    StrandState const before = stateOf(*output());
    // Press, drag and release form one stroke, so a single undo has to bring back the state from
    // before the press.
    press(320, 240);
    drag(330, 240);
    release(335, 240);
    StrandState const combed = stateOf(*output());
    ASSERT_FALSE(combed == before);
    QTest::keyPress(window, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(stateOf(*output()) == before);
    QTest::keyPress(window, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(stateOf(*output()) == combed);
    QTest::keyPress(window, Qt::Key_BracketRight);
    // A bracket press changes the radius by 0.1: from 1 up to 1.1, then two steps down to 0.9.
    EXPECT_FLOAT_EQ(tool->brushRadius, 1.1f);
    QTest::keyPress(window, Qt::Key_BracketLeft);
    QTest::keyPress(window, Qt::Key_BracketLeft);
    EXPECT_FLOAT_EQ(tool->brushRadius, 0.9f);

    // A held B makes the next left press a resize.
    QTest::keyPress(window, Qt::Key_B);
    // B is held in the tool's key filter when the button goes down, and that turns the press into
    // a resize instead of a stroke.
    press(320, 240);
    EXPECT_EQ(tool->state, zkQuorMayaGroomCtx::Resize);
    release(320, 240);
    QTest::keyRelease(window, Qt::Key_B);
    EXPECT_FALSE(tool->keyFilter.isPressed(Qt::Key_B));

    // A selection without a groom leaves the filter listening; once the
    // tool is no longer current it hears nothing.
    run("select -cl");
    QTest::keyPress(window, Qt::Key_M);
    EXPECT_TRUE(tool->keyFilter.isPressed(Qt::Key_M));
    QTest::keyRelease(window, Qt::Key_M);
    // The inner command creates another context and answers its name, and making that one current
    // puts the fixture's tool away. The tool object still exists, so its filter can be asked
    // afterwards.
    run("setToolTo " + run("zkQuorGroomCtxCommand"));
    QTest::keyPress(window, Qt::Key_C);
    EXPECT_FALSE(tool->keyFilter.isPressed(Qt::Key_C));
    QTest::keyRelease(window, Qt::Key_C);
}
