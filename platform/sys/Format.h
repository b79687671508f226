#pragma once
// Regional settings and the classic number and date text routines.

#include "platform/sys/Currency.h"
#include "platform/sys/DateTime.h"

#include <QString>
#include <QStringList>

struct TFormatSettings {
    QChar DecimalSeparator = QLatin1Char(',');
    QChar ThousandSeparator = QLatin1Char('.');
    QChar DateSeparator = QLatin1Char('/');
    QChar TimeSeparator = QLatin1Char(':');
    QString ShortDateFormat = QStringLiteral("dd/mm/yyyy");
    QString LongDateFormat;
    QString ShortTimeFormat = QStringLiteral("hh:nn");
    QString LongTimeFormat = QStringLiteral("hh:nn:ss");
    QString TimeAMString;
    QString TimePMString;
    QString CurrencyString = QStringLiteral("R$");
    QStringList ShortMonthNames; // 12
    QStringList LongMonthNames;  // 12
    QStringList ShortDayNames;   // 7, Sunday first
    QStringList LongDayNames;    // 7, Sunday first

    // The Brazilian conventions with Portuguese names.
    static TFormatSettings Brazilian();
};

// The process-wide settings; read from the environment at start, set by tests.
extern TFormatSettings FormatSettings;
void LoadFormatSettingsFromEnvironment();
