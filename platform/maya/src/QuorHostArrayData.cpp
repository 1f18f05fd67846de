// Double and vector array data.
#include <maya/MFnDoubleArrayData.h>
#include <maya/MFnVectorArrayData.h>

#include "QuorHostScene.h"

using QuorHost::report;

MFnDoubleArrayData::MFnDoubleArrayData(MObject const& data, MStatus* status)
{
    report(status, setObject(data));
}

MObject MFnDoubleArrayData::create(MDoubleArray const& values, MStatus* status)
{
    auto data = std::make_shared<QuorHost::Data>(MFn::kDoubleArrayData);
    data->doubles = values.m_items;
    m_object = QuorHost::dataObject(data);
    report(status, MStatus::kSuccess);
    return m_object;
}

MDoubleArray MFnDoubleArrayData::array(MStatus* status) const
{
    bool const ok = m_object.m_data && m_object.m_data->type == MFn::kDoubleArrayData;
    report(status, ok ? MStatus::kSuccess : MStatus::kInvalidParameter);
    MDoubleArray out;
    if (ok)
        out.m_items = m_object.m_data->doubles;
    return out;
}

MFnVectorArrayData::MFnVectorArrayData(MObject const& data, MStatus* status)
{
    report(status, setObject(data));
}

MObject MFnVectorArrayData::create(MVectorArray const& values, MStatus* status)
{
    auto data = std::make_shared<QuorHost::Data>(MFn::kVectorArrayData);
    data->vectors = values.m_items;
    m_object = QuorHost::dataObject(data);
    report(status, MStatus::kSuccess);
    return m_object;
}

MVectorArray MFnVectorArrayData::array(MStatus* status) const
{
    bool const ok = m_object.m_data && m_object.m_data->type == MFn::kVectorArrayData;
    report(status, ok ? MStatus::kSuccess : MStatus::kInvalidParameter);
    MVectorArray out;
    if (ok)
        out.m_items = m_object.m_data->vectors;
    return out;
}
