/*
 * Holds a time as a number together with the unit it is counted in. Values are converted through
 * as(), so times in different units can be compared.
 */
#pragma once

class MTime
{
public:
    enum Unit
    {
        kInvalid = 0,
        kHours,
        kMinutes,
        kSeconds,
        kMilliseconds,
        kGames,      // 15 per second
        kFilm,       // 24 per second
        kPALFrame,   // 25 per second
        kNTSCFrame,  // 30 per second
        kShowScan,   // 48 per second
        kPALField,   // 50 per second
        kNTSCField,  // 60 per second
        kLast
    };

    MTime() = default;
    // The default unit is asked for at each call, so it follows setUIUnit; a default-made MTime is
    // in kFilm instead.
    MTime(double value, Unit unit = uiUnit()) : m_value(value), m_unit(unit) {}

    double value() const { return m_value; }
    Unit unit() const { return m_unit; }
    double as(Unit unit) const;
    void setValue(double value) { m_value = value; }
    void setUnit(Unit unit);

    // Both sides are compared exactly in seconds: 48 kFilm equals 2 kSeconds.
    bool operator==(MTime const& other) const { return as(kSeconds) == other.as(kSeconds); }
    bool operator!=(MTime const& other) const { return !(*this == other); }

    static Unit uiUnit();
    static bool setUIUnit(Unit unit);
    // Units per second, 0 for kInvalid.
    static double perSecond(Unit unit);

private:
    double m_value = 0.0;
    Unit m_unit = kFilm;
};
