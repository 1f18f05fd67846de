#pragma once

// The small widgets through which inspectors edit one parameter each. A
// widget holds the parameter's value as the text the graph description
// stores (an expression for numeric types, plain text for strings), shows it
// in a control of its type and reports edits as new text; its owner writes
// the description.

#include <Imath/ImathVec.h>

#include <QList>
#include <QSpinBox>
#include <QString>
#include <QTextCursor>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QSlider;

namespace ZK
{

class QuorExprEditor;
class QuorGraphInputObjectListModel;

extern QString const errorEditorStyle;   // "border : 1px solid rgb(255, 25, 25);"
extern QString const colorStyle;         // "background-color : rgb( %1, %2, %3 );"

// A value text evaluated once, without variables, as the widgets read it.
struct QuorConstantValue
{
    Imath::V3f value{0.0f, 0.0f, 0.0f};   // zeros when the text does not parse
    bool constant = false;
};
QuorConstantValue evaluateConstant(QString const& text);

// An 8-bit colour channel of a component in 0..1: x 255, 255 above, 0 below
// and for NaN, else truncated toward zero.
int colorChannel(float component);

class QuorParameterWidget : public QWidget
{
    Q_OBJECT
public:
    explicit QuorParameterWidget(QWidget* parent = nullptr);

    virtual void refresh() {}
    virtual Qt::Alignment labelAlignment() const { return Qt::AlignBaseline; }

    // Pushes a value in: refreshes when it differs, emits nothing.
    void setValue(QString const& value);
    // A value from the user: stores it, emits valueChanged and refreshes
    // when it differs.
    void updateValue(QString const& value);
    QString const& value() const { return m_value; }
    bool isValid() const { return m_valid; }
    void setIsValid(bool valid);
    bool isInteracting() const { return m_interacting; }
    void startInteraction();
    void endInteraction();
    QHBoxLayout* widgetLayout() const { return m_layout; }

signals:
    void interactionStarted();
    void interactionEnded();
    void valueChanged(QString const& expr);

protected:
    // startInteraction, updateValue, endInteraction.
    void writeInInteraction(QString const& value);

private:
    QHBoxLayout* m_layout;
    QString m_value;
    bool m_valid = true;
    bool m_interacting = false;
};

class QuorBooleanParameterWidget : public QuorParameterWidget
{
    Q_OBJECT
public:
    explicit QuorBooleanParameterWidget(QWidget* parent = nullptr);
    void refresh() override;
    QCheckBox* checkBox() const { return m_checkBox; }

private:
    QCheckBox* m_checkBox;
};

class QuorEnumParameterWidget : public QuorParameterWidget
{
    Q_OBJECT
public:
    QuorEnumParameterWidget(QList<QString> const& labels, QWidget* parent = nullptr);
    void refresh() override;
    QComboBox* comboBox() const { return m_comboBox; }

private:
    QComboBox* m_comboBox;
};

// A spin box that reports left presses and releases.
class QuorSpinBoxWidget : public QSpinBox
{
    Q_OBJECT
public:
    explicit QuorSpinBoxWidget(QWidget* parent = nullptr) : QSpinBox(parent) {}

signals:
    void mousePress();
    void mouseRelease();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

class QuorIntParameterWidget : public QuorParameterWidget
{
    Q_OBJECT
public:
    explicit QuorIntParameterWidget(QWidget* parent = nullptr);
    void refresh() override;
    void setRange(int min, int max);
    QuorSpinBoxWidget* spinBox() const { return m_spinBox; }

private:
    QuorSpinBoxWidget* m_spinBox;
};

// A slider over a float range beside a field showing three significant digits.
class QuorSliderWidget : public QWidget
{
    Q_OBJECT
public:
    explicit QuorSliderWidget(QWidget* parent = nullptr);

    void setValue(float value);
    float getValue() const { return m_value; }
    void setRange(float min, float max);
    void refresh();
    QSlider* slider() const { return m_slider; }
    QLineEdit* lineEdit() const { return m_lineEdit; }

signals:
    void valueChanged();
    void sliderPressed();
    void sliderReleased();

protected:
    void paintEvent(QPaintEvent*) override {}

private:
    void takeTyped();
    void takePosition(int position);

    float m_value = 0.0f;
    float m_min = 0.0f;
    float m_max = 10.0f;
    QHBoxLayout* m_layout;
    QSlider* m_slider;
    QLineEdit* m_lineEdit;
};

class QuorFloatParameterWidget : public QuorParameterWidget
{
    Q_OBJECT
public:
    explicit QuorFloatParameterWidget(QWidget* parent = nullptr);
    void refresh() override;
    void setRange(float min, float max);
    QuorSliderWidget* sliderWidget() const { return m_slider; }

private:
    QuorSliderWidget* m_slider;
};

class QuorStringParameterWidget : public QuorParameterWidget
{
    Q_OBJECT
public:
    explicit QuorStringParameterWidget(QWidget* parent = nullptr);
    void refresh() override;
    virtual void buttonClicked() {}
    QLineEdit* lineEdit() const { return m_lineEdit; }
    QPushButton* button() const { return m_button; }

protected:
    // Puts a picked text into the field and writes it.
    void takePicked(QString const& text);

private:
    QLineEdit* m_lineEdit;
    QPushButton* m_button;
};

class QuorFilenameParameterWidget : public QuorStringParameterWidget
{
    Q_OBJECT
public:
    explicit QuorFilenameParameterWidget(QWidget* parent = nullptr);
    void buttonClicked() override;
};

// A string widget whose button lists the graph's input objects.
class QuorInputObjectListParameterWidget : public QuorStringParameterWidget
{
    Q_OBJECT
public:
    QuorInputObjectListParameterWidget(QString const& text, QuorGraphInputObjectListModel* model,
                                       QWidget* parent = nullptr);
    void buttonClicked() override;
    QuorGraphInputObjectListModel* model() const { return m_model; }

private:
    QString m_caption = QStringLiteral("Input Object List");
    QuorGraphInputObjectListModel* m_model;
};

class QuorVectorParameterWidget : public QuorParameterWidget
{
    Q_OBJECT
public:
    explicit QuorVectorParameterWidget(QWidget* parent = nullptr);
    void refresh() override;
    void setIsColor(bool color);
    bool isColor() const { return m_isColor; }
    void openColorDialog();
    // The value text the colour dialog writes for a chosen colour.
    static QString colorText(QColor const& color);
    QLineEdit* lineEdit() const { return m_lineEdit; }
    QPushButton* colorButton() const { return m_colorButton; }

private:
    QLineEdit* m_lineEdit;
    QPushButton* m_colorButton;
    bool m_isColor = false;
};

class QuorExpressionParameterWidget : public QuorParameterWidget
{
    Q_OBJECT
public:
    explicit QuorExpressionParameterWidget(QWidget* parent = nullptr);
    void refresh() override;
    QTextCursor textCursor() const;
    void setTextCursor(QTextCursor const& cursor);
    QuorExprEditor* editor() const { return m_editor; }
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QuorExprEditor* m_editor;
};

} // namespace ZK
