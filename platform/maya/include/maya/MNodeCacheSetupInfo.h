#pragma once

class MNodeCacheSetupInfo
{
public:
    enum Preference
    {
        kWantToCacheByDefault = 0,
        kWantToCacheTimeDependent,
        /* Sizes the flag array and is no valid index into it. */
        kPreferenceCount
    };

    void setPreference(Preference preference, bool value) { m_preferences[preference] = value; }
    bool getPreference(Preference preference) const { return m_preferences[preference]; }

private:
    /* A preference added to the enum starts false unless this list grows too. */
    bool m_preferences[kPreferenceCount] = {true, true};
};
