// Strings, statuses, object handles, time and the small math types.
#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <sstream>

#include <maya/MBoundingBox.h>
#include <maya/MMatrix.h>
#include <maya/MObject.h>
#include <maya/MPoint.h>
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MStringArray.h>
#include <maya/MTime.h>
#include <maya/MVector.h>

#include "QuorHostScene.h"

// ---------------------------------------------------------------------------
// MString

namespace
{

// With 15 significant digits 0.1 prints as "0.1" and not as "0.10000000000000001". The default
// stream format also drops trailing zeros, so 2.0 becomes "2", and switches to an exponent for
// large numbers.
std::string numberText(double value)
{
    std::ostringstream out;
    out.precision(15);
    out << value;
    return out.str();
}

// Succeeds only if the number uses up the whole text: "1.5" passes and "1.5cm" does not. Leading
// spaces are skipped by strtod, trailing ones are not.
bool parseDouble(std::string const& text, double& value)
{
    // Needed because strtod leaves the end pointer on the terminator of an empty text, which the
    // last test would take for success.
    if (text.empty())
        return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end && *end == '\0';
}

} // namespace

MString& MString::operator+=(int value)
{
    m_text += std::to_string(value);
    return *this;
}

MString& MString::operator+=(double value)
{
    m_text += numberText(value);
    return *this;
}

MString& MString::set(double value)
{
    // Replaces the text, where operator+= with the same number appends to it.
    m_text = numberText(value);
    return *this;
}

int MString::index(char c) const
{
    std::size_t const at = m_text.find(c);
    // npos must be caught before the cast, since it is an unsigned value that has no place in an
    // int.
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

int MString::rindex(char c) const
{
    std::size_t const at = m_text.rfind(c);
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

// Finds a whole string, not a single character. An empty argument is found at position 0, even in
// an empty string.
int MString::indexW(MString const& text) const
{
    std::size_t const at = m_text.find(text.m_text);
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

// Both ends are inclusive: "abcdef" with 1 and 3 gives "bcd". Positions beyond the text are
// clamped, and a range that is then empty, as for an empty string where the end becomes -1, gives
// an empty result.
MString MString::substring(int start, int end) const
{
    int const size = static_cast<int>(m_text.size());
    start = std::max(start, 0);
    end = std::min(end, size - 1);
    if (start > end)
        return MString();
    return MString(m_text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start + 1)));
}

// Drops empty pieces, so "a||b|" split at '|' gives just "a" and "b". Earlier contents of the
// output are cleared, and the status is kSuccess even if no piece is found.
MStatus MString::split(char separator, MStringArray& pieces) const
{
    pieces.clear();
    std::string piece;
    for (char c : m_text)
    {
        if (c == separator)
        {
            if (!piece.empty())
                pieces.append(MString(piece));
            piece.clear();
        }
        else
            piece += c;
    }
    // The last piece has no separator after it, so it has to be added here.
    if (!piece.empty())
        pieces.append(MString(piece));
    return MStatus::kSuccess;
}

MString MString::toLowerCase() const
{
    std::string lower = m_text;
    // Taking the character as unsigned matters: tolower is undefined for negative values, which
    // bytes above 127 would give where char is signed.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return MString(lower);
}

bool MString::isInt() const
{
    if (m_text.empty())
        return false;
    char* end = nullptr;
    // The value is thrown away; only where the parse stopped counts. " 12" passes, while "12 " and
    // "12.5" do not.
    std::strtol(m_text.c_str(), &end, 10);
    return end && *end == '\0';
}

bool MString::isDouble() const
{
    double value = 0.0;
    return parseDouble(m_text, value);
}

int MString::asInt() const
{
    // Reads the leading number and ignores the rest: "12px" gives 12, and text without a number
    // gives 0. Ask isInt() first where that difference matters.
    return static_cast<int>(std::strtol(m_text.c_str(), nullptr, 10));
}

double MString::asDouble() const
{
    return std::strtod(m_text.c_str(), nullptr);
}

MString operator+(char const* left, MString const& right)
{
    return MString(left) + right;
}

std::ostream& operator<<(std::ostream& stream, MString const& text)
{
    return stream << text.str();
}

// ---------------------------------------------------------------------------
// MStatus

MString MStatus::errorString() const
{
    // A text held by the status wins over the general wording for its code, so the more specific
    // message is shown.
    if (!m_text.isEmpty())
        return m_text;
    switch (m_code)
    {
    case kSuccess:
        return "Success";
    case kFailure:
        return "Unexpected Internal Failure";
    case kInsufficientMemory:
        return "Insufficient Memory";
    case kInvalidParameter:
        return "Invalid Parameter";
    case kLicenseFailure:
        return "License Failure";
    case kUnknownParameter:
        return "Unknown Parameter";
    case kNotImplemented:
        return "Not Implemented";
    case kNotFound:
        return "Not Found";
    case kEndOfFile:
        return "End of File";
    }
    // Placed after the switch to catch a code that matches none of the cases.
    return "Unknown Status";
}

void MStatus::perror(char const* text) const
{
    std::string const line = std::string(text ? text : "") + ": " + errorString().str();
    QuorHost::Scene& scene = QuorHost::Scene::get();
    // The line is recorded in the scene in any case; the echo flag decides only whether it also
    // goes to the error stream.
    scene.errors.push_back(line);
    if (scene.echo)
        std::cerr << line << std::endl;
}

// ---------------------------------------------------------------------------
// MObject

MObject const MObject::kNullObj;

bool MObject::isNull() const
{
    return !m_node && !m_attribute && !m_data && !m_plugin;
}

// Looks at the node, attribute, data and plug-in handles in that order and reports the type of the
// first one set.
MFn::Type MObject::apiType() const
{
    if (m_node)
    {
        // A node with a user object is reported as a plug-in kind before its type chain is looked
        // at.
        if (m_node->user)
            return m_node->type->dag ? MFn::kPluginShape : MFn::kPluginDependNode;
        // Climbs to the nearest type with an API type more specific than kDependencyNode. A type
        // left at kDependencyNode whose base is kTransform reports kTransform; the root type ends
        // the climb with whatever it has.
        for (QuorHost::NodeType const* type = m_node->type; type; type = type->base)
            if (type->apiType != MFn::kDependencyNode || !type->base)
                return type->apiType;
    }
    if (m_attribute)
    {
        switch (m_attribute->kind)
        {
        case QuorHost::AttrKind::Numeric:
            return MFn::kNumericAttribute;
        case QuorHost::AttrKind::Typed:
            return MFn::kTypedAttribute;
        case QuorHost::AttrKind::Enum:
            return MFn::kEnumAttribute;
        case QuorHost::AttrKind::Message:
            return MFn::kMessageAttribute;
        case QuorHost::AttrKind::Compound:
            return MFn::kCompoundAttribute;
        case QuorHost::AttrKind::Generic:
            return MFn::kGenericAttribute;
        case QuorHost::AttrKind::Unit:
            return MFn::kUnitAttribute;
        case QuorHost::AttrKind::Matrix:
            return MFn::kMatrixAttribute;
        }
    }
    if (m_data)
        return m_data->type;
    if (m_plugin)
        return MFn::kPlugin;
    return MFn::kInvalid;
}

bool MObject::hasFn(MFn::Type type) const
{
    MFn::Type const own = apiType();
    // The null test keeps a null object from answering yes to kBase, or to kInvalid, which is its
    // own type.
    if (own == type || type == MFn::kBase)
        return !isNull();
    if (m_node)
    {
        if (type == MFn::kDependencyNode)
            return true;
        if (type == MFn::kDagNode)
            return m_node->type->dag;
        // Checks the whole chain, so a node also matches the API types of its bases, beyond the
        // single one that apiType() reports.
        for (QuorHost::NodeType const* t = m_node->type; t; t = t->base)
            if (t->apiType == type)
                return true;
        // This also covers plug-in shapes, whose own type is kPluginShape.
        if (type == MFn::kPluginDependNode && m_node->user)
            return true;
    }
    if (m_attribute && type == MFn::kAttribute)
        return true;
    if (m_data && type == MFn::kData)
        return true;
    if (m_data && type == MFn::kPluginData && own == MFn::kPluginGeometryData)
        return true;
    // Components are held as data here, and these four kinds answer to both the general and the
    // single-indexed component type.
    if (m_data && (type == MFn::kComponent || type == MFn::kSingleIndexedComponent) &&
        (own == MFn::kMeshVertComponent || own == MFn::kSingleIndexedComponent || own == MFn::kCurveCVComponent ||
         own == MFn::kMeshPolygonComponent))
        return true;
    return false;
}

char const* MObject::apiTypeStr() const
{
    switch (apiType())
    {
    case MFn::kInvalid:
        return "kInvalid";
    case MFn::kDependencyNode:
        return "kDependencyNode";
    case MFn::kDagNode:
        return "kDagNode";
    case MFn::kTransform:
        return "kTransform";
    case MFn::kMesh:
        return "kMesh";
    case MFn::kNurbsCurve:
        return "kNurbsCurve";
    case MFn::kTime:
        return "kTime";
    case MFn::kSet:
        return "kSet";
    case MFn::kPluginDependNode:
        return "kPluginDependNode";
    case MFn::kPluginShape:
        return "kPluginShape";
    case MFn::kMeshData:
        return "kMeshData";
    case MFn::kStringData:
        return "kStringData";
    case MFn::kPluginData:
        return "kPluginData";
    case MFn::kPluginGeometryData:
        return "kPluginGeometryData";
    case MFn::kShape:
        return "kShape";
    case MFn::kSurface:
        return "kSurface";
    default:
        // Types without a case, the attribute kinds among them, share this name, so the string is
        // not a key to tell types apart.
        return "kBase";
    }
}

// Compares which things are held, not their contents: two string data objects with equal text
// differ, while two null objects are equal.
bool MObject::operator==(MObject const& other) const
{
    return m_node == QuorHost::Handles::node(other) && m_attribute == QuorHost::Handles::attribute(other) && m_data == QuorHost::Handles::data(other) &&
           m_plugin == QuorHost::Handles::plugin(other);
}

// ---------------------------------------------------------------------------
// MTime

namespace
{
// Shared by the whole process, so a change affects later conversions to the UI unit everywhere.
MTime::Unit g_uiUnit = MTime::kFilm;
}

// Gives how many of the unit fit in one second. Zero marks a unit with no known rate, and as() and
// setUIUnit() depend on that meaning.
double MTime::perSecond(Unit unit)
{
    switch (unit)
    {
    case kHours:
        return 1.0 / 3600.0;
    case kMinutes:
        return 1.0 / 60.0;
    case kSeconds:
        return 1.0;
    case kMilliseconds:
        return 1000.0;
    case kGames:
        return 15.0;
    case kFilm:
        return 24.0;
    case kPALFrame:
        return 25.0;
    case kNTSCFrame:
        return 30.0;
    case kShowScan:
        return 48.0;
    case kPALField:
        return 50.0;
    case kNTSCField:
        return 60.0;
    default:
        return 0.0;
    }
}

double MTime::as(Unit unit) const
{
    double const from = perSecond(m_unit);
    double const to = perSecond(unit);
    if (from == 0.0 || to == 0.0)
        return 0.0;
    // Goes through seconds: 48 film frames are 48 / 24 = 2 seconds, or 2 * 25 = 50 PAL frames.
    return m_value / from * to;
}

void MTime::setUnit(Unit unit)
{
    // Must come before the unit is changed, because as() reads the old unit to convert the value.
    m_value = as(unit);
    m_unit = unit;
}

MTime::Unit MTime::uiUnit()
{
    return g_uiUnit;
}

bool MTime::setUIUnit(Unit unit)
{
    // Refusing units without a rate keeps the UI unit convertible, so as(uiUnit()) does not fall
    // into its zero case on that side.
    if (perSecond(unit) == 0.0)
        return false;
    g_uiUnit = unit;
    return true;
}

// ---------------------------------------------------------------------------
// Math

MPoint const MPoint::origin;
MMatrix const MMatrix::identity;

MPoint::MPoint(MVector const& vector) : x(vector.x), y(vector.y), z(vector.z), w(1.0) {}

// Treats the point as a row vector, so the translation sits in row 3 of the matrix.
MPoint MPoint::operator*(MMatrix const& m) const
{
    double const rx = x * m(0, 0) + y * m(1, 0) + z * m(2, 0) + w * m(3, 0);
    double const ry = x * m(0, 1) + y * m(1, 1) + z * m(2, 1) + w * m(3, 1);
    double const rz = x * m(0, 2) + y * m(1, 2) + z * m(2, 2) + w * m(3, 2);
    double const rw = x * m(0, 3) + y * m(1, 3) + z * m(2, 3) + w * m(3, 3);
    // Divides by w to get back to w = 1. A zero w cannot be divided by, so the coordinates are
    // then returned undivided.
    if (rw != 0.0 && rw != 1.0)
        return MPoint(rx / rw, ry / rw, rz / rw, 1.0);
    return MPoint(rx, ry, rz, 1.0);
}

MVector MPoint::operator-(MPoint const& other) const
{
    return MVector(x - other.x, y - other.y, z - other.z);
}

MPoint MPoint::operator+(MVector const& vector) const
{
    return MPoint(x + vector.x, y + vector.y, z + vector.z, w);
}

MVector MVector::operator*(MMatrix const& m) const
{
    // Row 3 is left out, so translation moves points but not vectors.
    return MVector(x * m(0, 0) + y * m(1, 0) + z * m(2, 0), x * m(0, 1) + y * m(1, 1) + z * m(2, 1),
                   x * m(0, 2) + y * m(1, 2) + z * m(2, 2));
}

double MVector::length() const
{
    return std::sqrt(x * x + y * y + z * z);
}

MVector MVector::normal() const
{
    double const l = length();
    // A zero vector has no direction and is returned as it is, which avoids dividing by zero.
    return l > 0.0 ? MVector(x / l, y / l, z / l) : *this;
}

MMatrix::MMatrix()
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            matrix[r][c] = r == c ? 1.0 : 0.0;
}

MMatrix::MMatrix(double const values[4][4])
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            matrix[r][c] = values[r][c];
}

// With row vectors, p * (A * B) applies A first and then B.
MMatrix MMatrix::operator*(MMatrix const& right) const
{
    MMatrix product;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k)
                sum += matrix[r][k] * right.matrix[k][c];
            product.matrix[r][c] = sum;
        }
    return product;
}

MMatrix MMatrix::transpose() const
{
    MMatrix t;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            t.matrix[r][c] = matrix[c][r];
    return t;
}

MMatrix MMatrix::inverse() const
{
    // Gauss-Jordan elimination with partial pivoting; a singular matrix gives the identity.
    double a[4][8];
    // The left half holds the matrix and the right half the identity; the row steps that turn the
    // left into the identity turn the right into the inverse.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 8; ++c)
            a[r][c] = c < 4 ? matrix[r][c] : (c - 4 == r ? 1.0 : 0.0);
    for (int col = 0; col < 4; ++col)
    {
        int pivot = col;
        for (int r = col + 1; r < 4; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col]))
                pivot = r;
        if (std::fabs(a[pivot][col]) < 1e-300)
            return MMatrix();
        for (int c = 0; c < 8; ++c)
            std::swap(a[col][c], a[pivot][c]);
        // Copied first because the loop overwrites a[col][col] with 1 on the way; dividing by the
        // live entry would leave the later columns unscaled.
        double const div = a[col][col];
        for (int c = 0; c < 8; ++c)
            a[col][c] /= div;
        for (int r = 0; r < 4; ++r)
            if (r != col)
            {
                // Copied for the same reason: this entry becomes 0 when c reaches col.
                double const f = a[r][col];
                for (int c = 0; c < 8; ++c)
                    a[r][c] -= f * a[col][c];
            }
    }
    MMatrix inv;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            inv.matrix[r][c] = a[r][c + 4];
    return inv;
}

// The tolerance is an absolute bound for each element, and a difference equal to it still passes.
bool MMatrix::isEquivalent(MMatrix const& other, double tolerance) const
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (std::fabs(matrix[r][c] - other.matrix[r][c]) > tolerance)
                return false;
    return true;
}

void MMatrix::get(float values[4][4]) const
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            values[r][c] = static_cast<float>(matrix[r][c]);
}

void MMatrix::get(double values[4][4]) const
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            values[r][c] = matrix[r][c];
}

// The corners may come in any order, as expand() sorts them axis by axis.
MBoundingBox::MBoundingBox(MPoint const& corner1, MPoint const& corner2)
{
    expand(corner1);
    expand(corner2);
}

void MBoundingBox::expand(MPoint const& p)
{
    // The first point replaces both corners, because those of an empty box hold no real extent and
    // would distort the minimum and maximum.
    if (m_empty)
    {
        m_min = MPoint(p.x, p.y, p.z);
        m_max = m_min;
        m_empty = false;
        return;
    }
    m_min = MPoint(std::min(m_min.x, p.x), std::min(m_min.y, p.y), std::min(m_min.z, p.z));
    m_max = MPoint(std::max(m_max.x, p.x), std::max(m_max.y, p.y), std::max(m_max.z, p.z));
}

void MBoundingBox::expand(MBoundingBox const& box)
{
    // An empty box adds nothing; without this test its unused corners would be merged as if they
    // were points.
    if (box.m_empty)
        return;
    expand(box.m_min);
    expand(box.m_max);
}

bool MBoundingBox::contains(MPoint const& p) const
{
    // Points on the faces count as inside, and an empty box contains nothing.
    return !m_empty && p.x >= m_min.x && p.y >= m_min.y && p.z >= m_min.z && p.x <= m_max.x && p.y <= m_max.y &&
           p.z <= m_max.z;
}

MPoint MBoundingBox::center() const
{
    return MPoint((m_min.x + m_max.x) / 2, (m_min.y + m_max.y) / 2, (m_min.z + m_max.z) / 2);
}
