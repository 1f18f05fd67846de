// The 3D view, computation brackets, selection-list iteration, images and
// the progress window.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include <OpenImageIO/imageio.h>

#include <maya/M3dView.h>
#include <maya/MComputation.h>
#include <maya/MFnTransform.h>
#include <maya/MImage.h>
#include <maya/MItSelectionList.h>
#include <maya/MProgressWindow.h>
#include <maya/MPxCommand.h>

#include <quorhost/QuorHostViews.h>

#include "QuorHostScene.h"

namespace
{

// These counters and the progress state belong to the whole process, are plain non-atomic
// variables, and nothing in this code sets the counts back to zero. Callers that want the effect
// of one action should compare readings taken before and after it.
int g_refreshes = 0;
int g_forcedRefreshes = 0;
int g_progressStarted = 0;
bool g_progressReserved = false;
int g_progress = 0;

} // namespace

int QuorHost::viewRefreshCount()
{
    return g_refreshes;
}

int QuorHost::forcedViewRefreshCount()
{
    return g_forcedRefreshes;
}

int QuorHost::progressWindowsStarted()
{
    return g_progressStarted;
}

// ---------------------------------------------------------------------------
// M3dView

MStatus M3dView::refresh(bool, bool force)
{
    // A forced refresh is counted in both totals, so the forced count never exceeds the overall
    // one.
    ++g_refreshes;
    if (force)
        ++g_forcedRefreshes;
    return MStatus::kSuccess;
}

void M3dView::scheduleRefreshAllViews()
{
    // One call adds one, however many views are open, and it never counts as forced.
    ++g_refreshes;
}

// ---------------------------------------------------------------------------
// MComputation

MComputation::~MComputation()
{
    // Leaving scope ends a computation that the caller did not end, for example on an early
    // return.
    if (m_running)
        endComputation();
}

void MComputation::beginComputation(bool, bool isInterruptable, bool)
{
    m_running = true;
    m_interruptable = isInterruptable;
    // Restarting the poll count gives each computation its own full allowance before an interrupt
    // is reported.
    m_polls = 0;
}

// Simulates the user pressing the interrupt key after a set number of polls. With
// QUORHOST_INTERRUPT_AFTER=3 the first two calls return false, and the third and later ones return
// true until the next beginComputation. An unset, non-numeric, zero or negative value never
// interrupts.
bool MComputation::isInterruptRequested()
{
    if (!m_running || !m_interruptable)
        return false;
    char const* text = std::getenv("QUORHOST_INTERRUPT_AFTER");
    int const after = text ? std::atoi(text) : 0;
    // The order of the test matters: polls are counted only when a positive limit is set.
    return after > 0 && ++m_polls >= after;
}

void MComputation::endComputation()
{
    m_running = false;
}

// ---------------------------------------------------------------------------
// MItSelectionList

MItSelectionList::MItSelectionList(MSelectionList const& list, MFn::Type filter, MStatus* status)
    : m_list(list), m_filter(filter)
{
    // The index must rest on a matching item before the first isDone or getDependNode call, so
    // filtering starts here and not in next().
    skip();
    QuorHost::report(status, MStatus::kSuccess);
}

// Moves m_index forward to the nearest item that passes the filter, and leaves it alone if the
// current item already does. kInvalid means no filter. With a mesh at 0 and a transform at 1, a
// transform filter moves the index from 0 to 1; with no match left it stops at the list's length,
// which isDone reads as the end. The length test must come before the item access.
void MItSelectionList::skip()
{
    while (m_filter != MFn::kInvalid && m_index < m_list.length() &&
           !QuorHost::Handles::items(m_list)[m_index].node.hasFn(m_filter))
        ++m_index;
}

bool MItSelectionList::isDone(MStatus* status) const
{
    QuorHost::report(status, MStatus::kSuccess);
    return m_index >= m_list.length();
}

MStatus MItSelectionList::next()
{
    // Stepping stops at the list's length, so extra calls after the end do no harm.
    if (m_index < m_list.length())
        ++m_index;
    skip();
    return MStatus::kSuccess;
}

MStatus MItSelectionList::reset()
{
    m_index = 0;
    skip();
    return MStatus::kSuccess;
}

MStatus MItSelectionList::getDependNode(MObject& node) const
{
    // m_index counts positions in the whole list, not matches, so it can be passed to the list
    // unchanged.
    return m_list.getDependNode(m_index, node);
}

MStatus MItSelectionList::getDagPath(MDagPath& path) const
{
    return m_list.getDagPath(m_index, path);
}

// ---------------------------------------------------------------------------
// MImage

MStatus MImage::create(unsigned int width, unsigned int height, unsigned int channels, MPixelType type)
{
    // Rejected arguments return before any member changes, so the existing image survives.
    if (channels != 4 || width == 0 || height == 0 || (type != kByte && type != kFloat))
        return MStatus(MStatus::kInvalidParameter, "MImage::create: unsupported size, channel count or pixel type");
    // Widening before the multiplication keeps large sizes from wrapping: 40000 x 40000 x 4 is 6.4
    // billion, more than 32 bits hold.
    std::size_t const count = static_cast<std::size_t>(width) * height * 4;
    try
    {
        // Only the buffer that matches the pixel type gets elements and the other is emptied. The
        // rest of the class picks its buffer by m_type and relies on this.
        m_bytes.assign(type == kByte ? count : 0, 0);
        m_floats.assign(type == kFloat ? count : 0, 0.0f);
    }
    catch (std::bad_alloc const&)
    {
        *this = MImage();
        return MStatus(MStatus::kInsufficientMemory, "MImage::create: not enough memory for the image");
    }
    // The size and type are set only once both buffers are ready, so they never describe storage
    // that was not allocated.
    m_width = width;
    m_height = height;
    m_type = type;
    return MStatus::kSuccess;
}

MStatus MImage::getSize(unsigned int& width, unsigned int& height) const
{
    // Both outputs are written even when the call then reports failure for an image without a
    // type.
    width = m_width;
    height = m_height;
    return m_type == kUnknown ? MStatus::kFailure : MStatus::kSuccess;
}

MStatus MImage::readFromFile(MString const& pathName, MPixelType type)
{
    if (type != kByte && type != kFloat)
        return MStatus(MStatus::kInvalidParameter, "unsupported pixel type");
    std::unique_ptr<OIIO::ImageInput> input = OIIO::ImageInput::open(pathName.str());
    if (!input)
        return MStatus(MStatus::kFailure, "cannot read " + pathName.str() + ": " + OIIO::geterror());
    OIIO::ImageSpec const& spec = input->spec();
    if (spec.width <= 0 || spec.height <= 0 || spec.nchannels <= 0)
        return MStatus(MStatus::kFailure, "cannot read " + pathName.str() + ": empty image");
    unsigned int const width = static_cast<unsigned int>(spec.width);
    unsigned int const height = static_cast<unsigned int>(spec.height);
    int const channels = spec.nchannels;
    // Pixels are read as floats whatever the file stores, so one conversion loop serves every
    // source format. The buffer holds the file's own channel count, not four.
    std::vector<float> file(static_cast<std::size_t>(width) * height * static_cast<std::size_t>(channels));
    if (!input->read_image(0, 0, 0, channels, OIIO::TypeDesc::FLOAT, file.data()))
        return MStatus(MStatus::kFailure, "cannot read " + pathName.str() + ": " + input->geterror());
    create(width, height, 4, type);
    for (unsigned int y = 0; y < height; ++y)
    {
        // Row 0 is the bottom of the picture, the file's last scanline.
        float const* source = file.data() + static_cast<std::size_t>(height - 1 - y) * width * channels;
        for (unsigned int x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c)
            {
                // Missing channels are filled in: alpha becomes 1, and files with fewer than three
                // channels repeat their first one as grey. A one-channel pixel of 0.25 becomes
                // 0.25, 0.25, 0.25, 1.
                float value = c < channels ? source[x * channels + c] : (c == 3 ? 1.0f : source[x * channels]);
                if (c < 3 && channels < 3)
                    value = source[x * channels];
                std::size_t const at = (static_cast<std::size_t>(y) * width + x) * 4 + c;
                if (type == kFloat)
                    m_floats[at] = value;
                else
                    m_bytes[at] = static_cast<unsigned char>(value <= 0.0f ? 0 : value >= 1.0f ? 255
                                                             : static_cast<int>(value * 255.0f + 0.5f));
            }
    }
    return MStatus::kSuccess;
}

MStatus MImage::writeToFile(MString const& pathName, MString const& outputFormat) const
{
    if (m_type == kUnknown)
        return MStatus(MStatus::kFailure, "the image is empty");
    std::string const format = outputFormat.str();
    // Without an explicit format, the writer is chosen from the extension of the path.
    std::unique_ptr<OIIO::ImageOutput> output = OIIO::ImageOutput::create(format.empty() ? pathName.str() : format);
    if (!output)
        return MStatus(MStatus::kInvalidParameter, "unknown image format \"" + format + "\"");
    OIIO::TypeDesc const type = m_type == kFloat ? OIIO::TypeDesc::FLOAT : OIIO::TypeDesc::UINT8;
    OIIO::ImageSpec const spec(static_cast<int>(m_width), static_cast<int>(m_height), 4, type);
    if (!output->open(pathName.str(), spec))
        return MStatus(MStatus::kFailure, "cannot write " + pathName.str() + ": " + output->geterror());
    std::size_t const row = static_cast<std::size_t>(m_width) * 4;
    // The pointer starts at the last stored row, the top of the picture, because files are written
    // from the top down.
    void const* data = m_type == kFloat ? static_cast<void const*>(m_floats.data() + (m_height - 1) * row)
                                        : static_cast<void const*>(m_bytes.data() + (m_height - 1) * row);
    // Bottom row last: start at row height - 1 and step backwards.
    OIIO::stride_t const ystride = -static_cast<OIIO::stride_t>(row * type.size());
    bool ok = output->write_image(type, data, OIIO::AutoStride, ystride);
    // close() comes first in the expression so that it runs even after a failed write; its own
    // failure also counts, since data may be flushed only then.
    ok = output->close() && ok;
    if (!ok)
        return MStatus(MStatus::kFailure, "cannot write " + pathName.str() + ": " + output->geterror());
    return MStatus::kSuccess;
}

// ---------------------------------------------------------------------------
// MProgressWindow

bool MProgressWindow::reserve()
{
    // There is a single window, so a second reservation fails until endProgress releases the
    // first.
    if (g_progressReserved)
        return false;
    g_progressReserved = true;
    return true;
}

MStatus MProgressWindow::setProgressRange(int, int)
{
    return g_progressReserved ? MStatus::kSuccess : MStatus::kFailure;
}

MStatus MProgressWindow::setInterruptable(bool)
{
    return g_progressReserved ? MStatus::kSuccess : MStatus::kFailure;
}

MStatus MProgressWindow::setProgress(int progress)
{
    // The value is stored before the reservation is tested, so progress() returns it even when
    // this call reports failure.
    g_progress = progress;
    return g_progressReserved ? MStatus::kSuccess : MStatus::kFailure;
}

MStatus MProgressWindow::setProgressStatus(MString const&)
{
    return g_progressReserved ? MStatus::kSuccess : MStatus::kFailure;
}

MStatus MProgressWindow::startProgress()
{
    if (!g_progressReserved)
        return MStatus::kFailure;
    // Only starts made under a reservation are counted.
    ++g_progressStarted;
    return MStatus::kSuccess;
}

MStatus MProgressWindow::endProgress()
{
    // Releases the reservation but keeps the last progress value and the start count, which can
    // still be read afterwards.
    g_progressReserved = false;
    return MStatus::kSuccess;
}

int MProgressWindow::progress()
{
    return g_progress;
}

// ---------------------------------------------------------------------------
// Unsigned command results

void MPxCommand::setResult(unsigned int value)
{
    // The value is kept as decimal text, so 4294967295 survives without passing through a signed
    // int. Any earlier result is replaced.
    QuorHost::Scene::get().result = QuorHost::Result{QuorHost::Result::Int, {std::to_string(value)}};
}

// ---------------------------------------------------------------------------
// New transforms

MObject MFnTransform::create(MObject parent, MStatus* status)
{
    MStatus result;
    QuorHost::NodePtr const node = QuorHost::Scene::get().createNode("transform", "transform1", QuorHost::Handles::node(parent), result);
    if (!node)
    {
        QuorHost::report(status, result);
        return MObject();
    }
    // The object must be set before the path is looked up, because getAPathTo reads m_object.
    setObject(QuorHost::nodeObject(node));
    MDagPath::getAPathTo(m_object, m_path);
    QuorHost::report(status, MStatus::kSuccess);
    return m_object;
}
