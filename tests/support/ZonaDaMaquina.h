#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <ctime>

// The machine's zone as the C library sees it, for one test; restored after.
class TZonaDaMaquina {
public:
    explicit TZonaDaMaquina(const char* zona)
        : FAntes(qgetenv("TZ"))
        , FTinha(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zona);
        tzset();
    }
    ~TZonaDaMaquina()
    {
        if (FTinha)
            qputenv("TZ", FAntes);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray FAntes;
    bool FTinha;
};
