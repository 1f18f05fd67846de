#include "zkQuorGraphNodeInfoPanel.h"

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>

#include <QLabel>
#include <QToolBox>
#include <QVBoxLayout>

#include "framework/zkQuorNodeInfo.h"
#include "geometry/zkGeoObject.h"
#include "zkQuorGraphEditorTheme.h"

namespace ZK
{

namespace
{

std::string const kNone = "&lt;none&gt;";

// Names come from graphs and files: shown as text, never as markup.
std::string escaped(std::string const& text)
{
    return QString::fromStdString(text).toHtmlEscaped().toStdString();
}

std::string joined(std::set<std::string> const& names)
{
    if (names.empty())
        return kNone;
    std::string text;
    for (std::string const& name : names)
    {
        if (!text.empty())
            text += "<br/>";
        text += escaped(name);
    }
    return text;
}

std::string fixed(double value, int decimals)
{
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%.*f", decimals, value);
    return buffer;
}

QLabel* pageLabel()
{
    auto* label = new QLabel;
    label->setIndent(5);
    label->setFrameStyle(QFrame::NoFrame | QFrame::Plain);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(true);
    label->setTextFormat(Qt::RichText);
    return label;
}

} // namespace

QuorGraphNodeInfoPanel::QuorGraphNodeInfoPanel(std::shared_ptr<zkQuorNodeInfo> info, QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint), m_info(std::move(info)),
      m_theme(QuorGraphEditorTheme::Default)
{
    setWindowFlags(windowFlags() | Qt::CustomizeWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_DeleteOnClose);
    setStyleSheet(m_theme ? m_theme->getStylesheet() : QString());
    setWindowOpacity(0.9);

    auto* layout = new QVBoxLayout;
    m_summary = new QLabel;
    m_summary->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_summary->setTextFormat(Qt::RichText);
    layout->addWidget(m_summary);

    m_details = pageLabel();
    m_attributes = pageLabel();
    m_variables = pageLabel();
    m_mapping = pageLabel();
    auto* pages = new QToolBox;
    pages->addItem(m_details, QIcon(), QWidget::tr("Details"));
    pages->addItem(m_attributes, QIcon(), QWidget::tr("Attributes"));
    pages->addItem(m_variables, QIcon(), QWidget::tr("Variables"));
    pages->addItem(m_mapping, QIcon(), QWidget::tr("Mapping"));
    pages->setCurrentIndex(0);
    layout->addWidget(pages);
    setLayout(layout);

    refresh();
}

QuorGraphNodeInfoPanel::~QuorGraphNodeInfoPanel() = default;

QString QuorGraphNodeInfoPanel::summaryText() const { return m_summary->text(); }
QString QuorGraphNodeInfoPanel::detailsText() const { return m_details->text(); }
QString QuorGraphNodeInfoPanel::attributesText() const { return m_attributes->text(); }
QString QuorGraphNodeInfoPanel::variablesText() const { return m_variables->text(); }
QString QuorGraphNodeInfoPanel::mappingText() const { return m_mapping->text(); }

void QuorGraphNodeInfoPanel::refresh()
{
    if (!m_info)
        return;
    zkQuorNodeInfo const& info = *m_info;

    // The count is read as unsigned, so sizes above 2 GiB do not turn negative.
    double const kilobytes = double(float(static_cast<std::uint32_t>(info.memoryUsage)) * 0.0009765625f);
    std::string const memory =
        kilobytes >= 1024.0 ? fixed(kilobytes * 0.0009765625, 2) + "mb" : fixed(kilobytes, 1) + "k";
    std::string const summary = "<p><b>Name:</b> " + escaped(info.name) + "</p>" + "<b>Type:</b> " +
                                escaped(info.type) + "<br/>" +
                                "<b>Evaluation Time:</b> " + fixed(info.evaluationTime, 3) + "s <br/>" +
                                "<b>Memory Usage:</b> " + memory + "<br/></p>";

    std::string const details =
        "<b>Objects:</b> " + std::to_string(info.objects.size()) + "<br/><b>Strands/Grooms:</b> " +
        std::to_string(info.strands.size()) + "<br/><b>Guides:</b> " + std::to_string(info.guides.size()) +
        "<br/><b>Fibres:</b> " + std::to_string(info.fibreCount) + "<br/><b>Feathers:</b> " +
        std::to_string(info.featherCount) + "<br/><b>Braids:</b> " + std::to_string(info.braidCount) +
        "<br/><b>Particles:</b> " + std::to_string(info.particleCount);

    std::string const variables = "<b>Local Variables:</b><br/>" + joined(info.localVariables) +
                                  "<br/><br/><b>Global Variables:</b><br/>" + joined(info.globalVariables);

    std::string mapping;
    for (int kind = 1; kind < static_cast<int>(info.mappings.size()); ++kind)
    {
        if (info.mappings[kind].empty())
            continue;
        if (!mapping.empty())
            mapping += "<br/><br/>";
        mapping += "<b>" + std::string(GeoObject::typeStr(static_cast<GeometryType>(kind))) + "</b></br>";
        for (std::string const& entry : info.mappings[kind])
            mapping += "<br/>" + escaped(entry);
    }

    m_summary->setText(QString::fromStdString(summary));
    m_details->setText(QString::fromStdString(details));
    m_attributes->setText(QString::fromStdString(joined(info.attributes)));
    m_variables->setText(QString::fromStdString(variables));
    m_mapping->setText(QString::fromStdString(mapping.empty() ? kNone : mapping));
}

} // namespace ZK
