// Data a plug-in attaches to a drawing object (a render item's custom data).
#pragma once

class MUserData
{
public:
    MUserData() = default;
    explicit MUserData(bool deleteAfterUse) : m_deleteAfterUse(deleteAfterUse) {}
    virtual ~MUserData() = default;
    MUserData(MUserData const&) = delete;
    MUserData& operator=(MUserData const&) = delete;

    bool deleteAfterUse() const { return m_deleteAfterUse; }
    void setDeleteAfterUse(bool deleteAfterUse) { m_deleteAfterUse = deleteAfterUse; }

private:
    bool m_deleteAfterUse = true;
};
