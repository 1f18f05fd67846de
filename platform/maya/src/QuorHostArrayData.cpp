// Double and vector array data.
#include <maya/MFnDoubleArrayData.h>
#include <maya/MFnVectorArrayData.h>

#include "QuorHostScene.h"

using QuorHost::report;

namespace
{

// New array data of a type holding the values in the given member.
template <typename Array, typename Item>
MObject createData(MFn::Type type, Array const& values, std::vector<Item> QuorHost::Data::*member, MStatus* status)
{
    // The pointer to member picks which vector of the data is filled, so doubles and vectors share
    // this body. The type tag set here is what readData checks later.
    auto data = std::make_shared<QuorHost::Data>(type);
    (*data).*member = QuorHost::Handles::items(values);
    // Nothing above reports a failure, so an empty array also gives success and data with no
    // items.
    report(status, MStatus::kSuccess);
    return QuorHost::dataObject(data);
}

// The values of array data of that type; empty (and a failure) for other data.
template <typename Array, typename Item>
Array readData(MObject const& object, MFn::Type type, std::vector<Item> QuorHost::Data::*member, MStatus* status)
{
    // The tag is compared as well as the pointer, because vector data read as doubles would
    // otherwise pass for a successful read of a member nobody filled.
    bool const ok = QuorHost::Handles::data(object) && QuorHost::Handles::data(object)->type == type;
    report(status, ok ? MStatus::kSuccess : MStatus::kInvalidParameter);
    Array out;
    if (ok)
        QuorHost::Handles::items(out) = (*QuorHost::Handles::data(object)).*member;
    return out;
}

} // namespace

MFnDoubleArrayData::MFnDoubleArrayData(MObject const& data, MStatus* status)
{
    // After a refused object the function set holds a null one, and array() then gives an empty
    // array with kInvalidParameter.
    report(status, setObject(data));
}

MObject MFnDoubleArrayData::create(MDoubleArray const& values, MStatus* status)
{
    // Keeping the new object lets array() read it back from this same function set.
    m_object = createData(MFn::kDoubleArrayData, values, &QuorHost::Data::doubles, status);
    return m_object;
}

MDoubleArray MFnDoubleArrayData::array(MStatus* status) const
{
    return readData<MDoubleArray>(m_object, MFn::kDoubleArrayData, &QuorHost::Data::doubles, status);
}

MFnVectorArrayData::MFnVectorArrayData(MObject const& data, MStatus* status)
{
    report(status, setObject(data));
}

MObject MFnVectorArrayData::create(MVectorArray const& values, MStatus* status)
{
    m_object = createData(MFn::kVectorArrayData, values, &QuorHost::Data::vectors, status);
    return m_object;
}

MVectorArray MFnVectorArrayData::array(MStatus* status) const
{
    return readData<MVectorArray>(m_object, MFn::kVectorArrayData, &QuorHost::Data::vectors, status);
}
