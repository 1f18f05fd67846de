/*
 * Pairs a flag for disabling the cache, false at first, with a reason text; setting one leaves the
 * other unchanged.
 */
#pragma once

#include "MString.h"

class MNodeCacheDisablingInfo
{
public:
    void setCacheDisabled(bool value) { m_disabled = value; }
    bool getCacheDisabled() const { return m_disabled; }
    void setReason(MString const& reason) { m_reason = reason; }
    MString const& getReason() const { return m_reason; }

private:
    bool m_disabled = false;
    MString m_reason;
};
