#pragma once
// TDateTime: days since 1899-12-30 as a double, the time of day as the fraction; 0 = no date.

#include <QDate>
#include <QDateTime>
#include <QTime>

class TDateTime {
public:
    constexpr TDateTime() = default;
    constexpr TDateTime(double value)
        : FValue(value)
    {
    }
    constexpr operator double() const { return FValue; }
    constexpr double Value() const { return FValue; }

    // Local wall-clock moment; an invalid QDateTime gives 0.
    static TDateTime FromQDateTime(const QDateTime& dt);
    static TDateTime FromQDate(const QDate& d);
    static TDateTime FromQTime(const QTime& t);
    QDateTime ToQDateTime() const;
    QDate ToQDate() const;
    QTime ToQTime() const;

private:
    double FValue = 0;
};

// Raise EConvertError on an impossible date or time, as the classic routines did.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int min, int sec, int msec);
bool TryEncodeDate(int year, int month, int day, TDateTime& result);
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& result);
void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& min, int& sec, int& msec);
int DayOfWeek(TDateTime value); // 1 = Sunday
bool IsLeapYear(int year);
int DaysInAMonth(int year, int month);
TDateTime IncDay(TDateTime value, int days = 1);
TDateTime IncMonth(TDateTime value, int months = 1);
int DaysBetween(TDateTime a, TDateTime b);
TDateTime DateOf(TDateTime value);
TDateTime TimeOf(TDateTime value);
