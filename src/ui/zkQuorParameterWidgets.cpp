/*
 * Turns edits in Qt controls into value text and shows value text back in those controls. Text
 * pushed in goes through setValue() to the virtual refresh(), which fills the control with its
 * signals blocked, so the fill does not return as an edit. An edit takes the other way, through
 * updateValue(), which stores the text, emits valueChanged and then refreshes. Interaction signals
 * bracket edits: one-step controls use writeInInteraction(), while a spin box press or slider drag
 * holds the bracket open until release. Numeric controls display what evaluateConstant() makes of
 * the text and leave the text itself alone.
 */
#include "zkQuorParameterWidgets.h"

#include <cmath>

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTextEdit>
#include <QVBoxLayout>

#include "framework/zkQuorParameterExpr.h"
#include "zkQtUtils.h"
#include "zkQuorExprEditor.h"
#include "zkQuorGraphInputObjectListModel.h"

namespace ZK
{

// The extern declaration in the header gives this const external linkage; without it a
// namespace-scope const would be private to one translation unit.
QString const errorEditorStyle = QStringLiteral("border : 1px solid rgb(255, 25, 25);");
QString const colorStyle = QStringLiteral("background-color : rgb( %1, %2, %3 );");

namespace
{
// Truncates, so 35 pixels at a scale factor of 1.5 become 52.
int scaled(int pixels) { return int(float(pixels) * QtUtils::scaleFactor()); }
// A valid widget gets a null string, which removes the red border an earlier invalid state had
// set.
QString styleFor(bool valid) { return valid ? QString() : errorEditorStyle; }
} // namespace

// The value is filled in for a non-constant expression too, so a caller that must not show such a
// number has to test constant. Text that fails to parse returns early with zeros and constant
// false.
QuorConstantValue evaluateConstant(QString const& text)
{
    QuorConstantValue result;
    zkQuorParameterExpr expression(text.toStdString(), nullptr, nullptr);
    if (!expression.isValid())
        return result;
    result.value = expression.asVector();
    result.constant = expression.isConstant();
    return result;
}

// For example 0.5 scales to 127.5 and gives 127.
int colorChannel(float component)
{
    float const scaledValue = component * 255.0f;
    // Written as a negated comparison so that NaN, which compares false with everything, also ends
    // up at 0 and never reaches the int conversion.
    if (!(scaledValue > 0.0f))
        return 0;
    if (scaledValue > 255.0f)
        return 255;
    return int(scaledValue);
}

// --- base

QuorParameterWidget::QuorParameterWidget(QWidget*) : QWidget(nullptr)
{
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
}

// The path for values that come from the owner. Since it emits nothing, the owner can call it
// while handling valueChanged without starting a loop.
void QuorParameterWidget::setValue(QString const& value)
{
    if (value == m_value)
        return;
    m_value = value;
    refresh();
}

// The new text is stored before the signal goes out, so a listener that reads value(), or pushes
// the same text back through setValue(), finds it already in place. The refresh comes last and
// brings the control in line with the stored text.
void QuorParameterWidget::updateValue(QString const& value)
{
    if (value == m_value)
        return;
    m_value = value;
    emit valueChanged(value);
    refresh();
}

// Refreshes even when the flag is unchanged, because the error border is applied in the
// subclasses' refresh().
void QuorParameterWidget::setIsValid(bool valid)
{
    m_valid = valid;
    refresh();
}

// Closes an interaction that is still open before opening the next, so started and ended signals
// alternate and never nest.
void QuorParameterWidget::startInteraction()
{
    if (m_interacting)
        endInteraction();
    m_interacting = true;
    emit interactionStarted();
}

// Does nothing when no interaction is open, so a stray release emits no unmatched end.
void QuorParameterWidget::endInteraction()
{
    if (!m_interacting)
        return;
    m_interacting = false;
    emit interactionEnded();
}

// For edits that are complete in one step. Text equal to the stored value still emits the start
// and end signals, but no valueChanged between them. Called during an open interaction, it ends
// that one first and leaves none open.
void QuorParameterWidget::writeInInteraction(QString const& value)
{
    startInteraction();
    updateValue(value);
    endInteraction();
}

// --- Boolean

QuorBooleanParameterWidget::QuorBooleanParameterWidget(QWidget* parent) : QuorParameterWidget(parent)
{
    m_checkBox = new QCheckBox;
    m_checkBox->setMinimumWidth(scaled(100));
    m_checkBox->setMaximumWidth(scaled(100));
    widgetLayout()->addWidget(m_checkBox, 0);
    widgetLayout()->addStretch(0);
    connect(m_checkBox, &QCheckBox::stateChanged, this,
            [this](int state) { writeInInteraction(state == Qt::Checked ? QStringLiteral("1") : QStringLiteral("0")); });
    // The controls must exist before this call. Inside a constructor the virtual call resolves to
    // this class's own refresh(), which uses them at once.
    refresh();
}

// Only the exact texts "true" and "1" show as checked. Showing "true" does not rewrite it; the
// first toggle then stores "0".
void QuorBooleanParameterWidget::refresh()
{
    QSignalBlocker blocker(m_checkBox);
    m_checkBox->setChecked(value() == QLatin1String("true") || value() == QLatin1String("1"));
    m_checkBox->setStyleSheet(styleFor(isValid()));
}

// --- Enum

QuorEnumParameterWidget::QuorEnumParameterWidget(QList<QString> const& labels, QWidget* parent)
    : QuorParameterWidget(parent)
{
    m_comboBox = new QComboBox;
    for (QString const& label : labels)
        m_comboBox->addItem(label);
    widgetLayout()->addWidget(m_comboBox, 1);
    // Connected after the labels are added, because the first item added to an empty combo box
    // changes the current index and would be reported as an edit.
    connect(m_comboBox, &QComboBox::currentIndexChanged, this,
            [this](int index) { writeInInteraction(QString::number(index)); });
    refresh();
}

// The number is truncated, so "2.7" selects index 2. Text that does not parse evaluates to 0 and
// selects the first label, if there is one.
void QuorEnumParameterWidget::refresh()
{
    // An index no label has (beyond int range too) selects no label.
    float const first = evaluateConstant(value()).value.x;
    // NaN fails both comparisons and gives -1. The bounds lie inside the int range, which keeps
    // the conversion defined.
    int const index = first > -2.0e9f && first < 2.0e9f ? int(first) : -1;
    QSignalBlocker blocker(m_comboBox);
    m_comboBox->setCurrentIndex(index);
}

// --- Int

void QuorSpinBoxWidget::mousePressEvent(QMouseEvent* event)
{
    // Emitted before the base class handles the press, because the base may step the value at once
    // and that change has to fall inside the interaction.
    if (event->button() == Qt::LeftButton)
        emit mousePress();
    QSpinBox::mousePressEvent(event);
}

void QuorSpinBoxWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit mouseRelease();
    QSpinBox::mouseReleaseEvent(event);
}

QuorIntParameterWidget::QuorIntParameterWidget(QWidget* parent) : QuorParameterWidget(parent)
{
    m_spinBox = new QuorSpinBoxWidget;
    m_spinBox->setRange(-10000000, 10000000);
    m_spinBox->setMaximumWidth(100);
    // Without this, typing 125 would report 1, 12 and 125 as separate values; now the number is
    // reported when the entry is finished.
    m_spinBox->setKeyboardTracking(false);
    widgetLayout()->addWidget(m_spinBox, 1);
    // Steps made while the button is held all fall between these two signals and so belong to one
    // interaction.
    connect(m_spinBox, &QuorSpinBoxWidget::mousePress, this, &QuorParameterWidget::startInteraction);
    connect(m_spinBox, &QuorSpinBoxWidget::mouseRelease, this, &QuorParameterWidget::endInteraction);
    connect(m_spinBox, &QSpinBox::valueChanged, this, [this](int v) { updateValue(QString::number(v)); });
    refresh();
}

// A non-constant or non-finite value leaves the spin box at its former number. A fraction is
// truncated for display, so "3.7" shows 3 while the stored text stays "3.7".
void QuorIntParameterWidget::refresh()
{
    QuorConstantValue const evaluated = evaluateConstant(value());
    if (!evaluated.constant || !std::isfinite(evaluated.value.x))
        return;
    // Out-of-range values are clamped by the spin box; keep them in int range first.
    float const clamped = std::max(-2.0e9f, std::min(2.0e9f, evaluated.value.x));
    QSignalBlocker blocker(m_spinBox);
    m_spinBox->setValue(int(clamped));
}

void QuorIntParameterWidget::setRange(int min, int max) { m_spinBox->setRange(min, max); }

// --- Slider and Float

QuorSliderWidget::QuorSliderWidget(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(scaled(35));
    setContentsMargins(0, 0, 0, 0);
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setAlignment(Qt::AlignTop);
    m_lineEdit = new QLineEdit;
    m_lineEdit->setFixedWidth(scaled(60));
    m_slider = new QSlider(Qt::Horizontal);
    m_slider->setRange(0, 100);
    m_slider->setMinimumWidth(scaled(80));
    m_slider->setTickPosition(QSlider::TicksAbove);
    m_layout->addWidget(m_lineEdit, 0);
    m_layout->addWidget(m_slider, 1);
    connect(m_lineEdit, &QLineEdit::editingFinished, this, &QuorSliderWidget::takeTyped);
    connect(m_slider, &QSlider::sliderPressed, this, &QuorSliderWidget::sliderPressed);
    connect(m_slider, &QSlider::sliderReleased, this, &QuorSliderWidget::sliderReleased);
    // The slider works in whole steps from 0 to 100; takePosition() and refresh() convert between
    // these steps and the float range.
    connect(m_slider, &QSlider::valueChanged, this, &QuorSliderWidget::takePosition);
}

// Emits nothing; valueChanged comes only from takeTyped() and takePosition(). The value is not
// clamped to the range.
void QuorSliderWidget::setValue(float value)
{
    m_value = value;
    refresh();
}

// Keeps the value and recomputes the position: 5 sits at 50 in the range 0 to 10 and at 25 in 0 to
// 20.
void QuorSliderWidget::setRange(float min, float max)
{
    m_min = min;
    m_max = max;
    setValue(m_value);
}

// Maps the value to a percentage of the range, so 2.5 in 0 to 10 gives position 25. Values outside
// the range, and NaN, are held to the ends here, for the slider only; the field still shows the
// value itself.
void QuorSliderWidget::refresh()
{
    int position = 0;
    // An empty range would divide by zero, so the slider then stands at 100 for a value above it
    // and at 0 otherwise.
    if (m_max != m_min)
    {
        float const p = (m_value - m_min) / (m_max - m_min) * 100.0f;
        position = p > 100.0f ? 100 : (p > 0.0f ? int(p) : 0);
    }
    else if (m_value > m_max)
        position = 100;
    QSignalBlocker sliderBlocker(m_slider);
    QSignalBlocker editBlocker(m_lineEdit);
    m_slider->setValue(position);
    m_lineEdit->setText(QString::number(m_value, 'g', 3));
}

// A typed number may lie outside the range: 25 in 0 to 10 is kept and reported as 25, with the
// slider at its right end.
void QuorSliderWidget::takeTyped()
{
    bool ok = false;
    float const typed = m_lineEdit->text().toFloat(&ok);
    // Text that is no finite number gives 0.
    m_value = ok && std::isfinite(typed) ? typed : 0.0f;
    emit valueChanged();
    refresh();
}

// Position 50 in the range 2 to 4 gives 3. The value is set before the signal because listeners
// read it through getValue(), and the refresh moves the slider with signals blocked, so it does
// not re-enter here.
void QuorSliderWidget::takePosition(int position)
{
    m_value = float(position) / 100.0f * (m_max - m_min) + m_min;
    emit valueChanged();
    refresh();
}

QuorFloatParameterWidget::QuorFloatParameterWidget(QWidget* parent) : QuorParameterWidget(parent)
{
    m_slider = new QuorSliderWidget;
    m_slider->setObjectName(QStringLiteral("zk_Slider"));
    m_slider->setMaximumHeight(30);
    m_slider->setValue(0.0f);
    widgetLayout()->addWidget(m_slider, 1);
    // The float is stored as text with six significant digits, so a third becomes "0.333333".
    // updateValue() then refreshes, which parses that text and hands the rounded number back to
    // the slider.
    connect(m_slider, &QuorSliderWidget::valueChanged, this,
            [this] { updateValue(QString::number(double(m_slider->getValue()), 'g', 6)); });
    // Makes a whole drag one interaction, however many values it passes through.
    connect(m_slider, &QuorSliderWidget::sliderPressed, this, &QuorParameterWidget::startInteraction);
    connect(m_slider, &QuorSliderWidget::sliderReleased, this, &QuorParameterWidget::endInteraction);
    refresh();
}

// A non-constant expression shows as 0, unlike in the int widget, which keeps its last number.
// Only the display changes; the expression text stays until the user edits the control.
void QuorFloatParameterWidget::refresh()
{
    QuorConstantValue const evaluated = evaluateConstant(value());
    QSignalBlocker blocker(m_slider);
    m_slider->setValue(evaluated.constant ? evaluated.value.x : 0.0f);
    m_slider->setStyleSheet(styleFor(isValid()));
}

void QuorFloatParameterWidget::setRange(float min, float max) { m_slider->setRange(min, max); }

// --- String, Filename, Input object list

QuorStringParameterWidget::QuorStringParameterWidget(QWidget* parent) : QuorParameterWidget(parent)
{
    m_lineEdit = new QLineEdit;
    m_button = new QPushButton;
    // Stays hidden unless a subclass has something to pick from and shows it.
    m_button->hide();
    widgetLayout()->addWidget(m_lineEdit, 1);
    widgetLayout()->addWidget(m_button, 0);
    connect(m_lineEdit, &QLineEdit::editingFinished, this, [this] { writeInInteraction(m_lineEdit->text()); });
    // The lambda makes a virtual call, so a click reaches the subclass's buttonClicked().
    connect(m_button, &QPushButton::clicked, this, [this] { buttonClicked(); });
    refresh();
}

void QuorStringParameterWidget::refresh()
{
    QSignalBlocker blocker(m_lineEdit);
    m_lineEdit->setText(value());
    m_lineEdit->setStyleSheet(styleFor(isValid()));
}

// When the picked text equals the stored value, updateValue() returns without a refresh. Setting
// the field here makes it show the pick even then, replacing any text that was typed but not yet
// written.
void QuorStringParameterWidget::takePicked(QString const& text)
{
    {
        QSignalBlocker blocker(m_lineEdit);
        m_lineEdit->setText(text);
    }
    writeInInteraction(text);
}

QuorFilenameParameterWidget::QuorFilenameParameterWidget(QWidget* parent) : QuorStringParameterWidget(parent)
{
    button()->setIcon(QIcon(QStringLiteral(":/gui/icons/zkQuor_read")));
    button()->show();
}

void QuorFilenameParameterWidget::buttonClicked()
{
    QFileDialog dialog(this);
    // AnyFile also accepts a name that does not exist yet.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setViewMode(QFileDialog::Detail);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    takePicked(dialog.selectedFiles().first());
}

QuorInputObjectListParameterWidget::QuorInputObjectListParameterWidget(QString const&,
                                                                       QuorGraphInputObjectListModel* model,
                                                                       QWidget* parent)
    : QuorStringParameterWidget(parent), m_model(model)
{
    button()->setIcon(QIcon(QStringLiteral(":/gui/icons/zkQuor_objectlist")));
    button()->show();
}

// Cancelling the dialog or accepting it with nothing selected leaves the value as it is. The
// import type of the model is set from outside, through model().
void QuorInputObjectListParameterWidget::buttonClicked()
{
    QuorListDialog dialog(m_caption, m_model, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    QString const picked = dialog.selected();
    if (!picked.isEmpty())
        takePicked(picked);
}

// --- Vector

QuorVectorParameterWidget::QuorVectorParameterWidget(QWidget* parent) : QuorParameterWidget(parent)
{
    m_lineEdit = new QLineEdit;
    m_lineEdit->setObjectName(QStringLiteral("zk_LineEdit"));
    m_colorButton = new QPushButton;
    m_colorButton->setObjectName(QStringLiteral("zk_Color"));
    widgetLayout()->addWidget(m_lineEdit, 1);
    widgetLayout()->addWidget(m_colorButton, 0);
    connect(m_lineEdit, &QLineEdit::editingFinished, this, [this] { writeInInteraction(m_lineEdit->text()); });
    connect(m_colorButton, &QPushButton::clicked, this, &QuorVectorParameterWidget::openColorDialog);
    refresh();
}

// For a colour, the button's background follows the text: components 1, 0.5 and 0 give rgb(255,
// 127, 0).
void QuorVectorParameterWidget::refresh()
{
    {
        QSignalBlocker blocker(m_lineEdit);
        // Setting equal text again would still move the cursor to the end of the field.
        if (m_lineEdit->text() != value())
            m_lineEdit->setText(value());
    }
    if (m_isColor)
    {
        Imath::V3f const c = evaluateConstant(value()).value;
        m_colorButton->setStyleSheet(
            colorStyle.arg(colorChannel(c.x)).arg(colorChannel(c.y)).arg(colorChannel(c.z)));
    }
    m_colorButton->setVisible(m_isColor);
    m_lineEdit->setStyleSheet(styleFor(isValid()));
}

void QuorVectorParameterWidget::setIsColor(bool color)
{
    m_isColor = color;
    refresh();
}

// Six decimals per component, so a red of 128 is written as 0.501961.
QString QuorVectorParameterWidget::colorText(QColor const& color)
{
    return QString::asprintf("[%f, %f, %f]", double(color.red()) / 255.0, double(color.green()) / 255.0,
                             double(color.blue()) / 255.0);
}

void QuorVectorParameterWidget::openColorDialog()
{
    Imath::V3f const c = evaluateConstant(value()).value;
    // Brings each component into 0 to 1 for the dialog, with NaN and infinities becoming 0. A
    // component of 2.5 thus opens as 1, but the stored text changes only if a colour is chosen.
    auto unit = [](float v) { return std::isfinite(v) ? std::max(0.0f, std::min(1.0f, v)) : 0.0f; };
    QColor const initial = QColor::fromRgbF(unit(c.x), unit(c.y), unit(c.z), 1.0f);
    QColor const chosen = QColorDialog::getColor(initial, this, QString());
    // An invalid colour is how the dialog reports that it was cancelled.
    if (!chosen.isValid())
        return;
    QString const text = colorText(chosen);
    {
        QSignalBlocker blocker(m_lineEdit);
        m_lineEdit->setText(text);
    }
    writeInInteraction(text);
}

// --- Expression

QuorExpressionParameterWidget::QuorExpressionParameterWidget(QWidget* parent) : QuorParameterWidget(parent)
{
    m_editor = new QuorExprEditor;
    // Key and focus events go to the inner text edit, not to this widget, so they have to be
    // caught by a filter.
    m_editor->textEdit()->installEventFilter(this);
    widgetLayout()->addWidget(m_editor, 1);
    refresh();
    m_editor->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    connect(m_editor, &QuorExprEditor::apply, this, [this] { writeInInteraction(m_editor->getExpr()); });
}

// Replaces the whole text, so the cursor position is saved first and put back after. A selection
// is not restored. setIsValid() also leads here, so the editor then shows the stored text again.
void QuorExpressionParameterWidget::refresh()
{
    int const position = m_editor->textEdit()->textCursor().position();
    {
        QSignalBlocker blocker(m_editor);
        m_editor->setExpr(value(), false);
    }
    m_editor->setStyleSheet(styleFor(isValid()));
    QTextCursor cursor = m_editor->textEdit()->textCursor();
    // The new text may be shorter: a cursor at 12 goes to 5 when only five characters remain.
    // QTextCursor refuses a position past the end.
    cursor.setPosition(std::min(position, int(m_editor->getExpr().size())));
    m_editor->textEdit()->setTextCursor(cursor);
}

QTextCursor QuorExpressionParameterWidget::textCursor() const { return m_editor->textEdit()->textCursor(); }

void QuorExpressionParameterWidget::setTextCursor(QTextCursor const& cursor)
{
    m_editor->textEdit()->setTextCursor(cursor);
}

QSize QuorExpressionParameterWidget::minimumSizeHint() const { return QSize(scaled(100), scaled(35)); }

// While the completion list is showing, events pass through untouched so that the editor can use
// the keys for it. Focus loss is acted on but not consumed, so the text edit still handles it.
bool QuorExpressionParameterWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_editor->textEdit() && !m_editor->completionShowing())
    {
        if (event->type() == QEvent::FocusOut)
            m_editor->sendApply();
        else if (event->type() == QEvent::KeyPress)
        {
            auto* key = static_cast<QKeyEvent*>(event);
            // Ctrl+Return applies the text while typing, without leaving the field.
            bool const enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
            if (enter && (key->modifiers() & Qt::ControlModifier))
            {
                m_editor->sendApply();
                return true;
            }
            if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
            {
                // Moves the focus instead of letting the text edit insert a tab. Shift+Tab
                // normally arrives as Key_Backtab and goes backwards.
                focusNextPrevChild(!(key->modifiers() & Qt::ShiftModifier) && key->key() == Qt::Key_Tab);
                return true;
            }
        }
    }
    return QuorParameterWidget::eventFilter(watched, event);
}

// Covers focus leaving this widget itself, which the filter on the inner text edit does not see.
// Text that was already applied causes no second valueChanged.
void QuorExpressionParameterWidget::focusOutEvent(QFocusEvent* event)
{
    QuorParameterWidget::focusOutEvent(event);
    writeInInteraction(m_editor->getExpr());
}

} // namespace ZK
