#pragma once
// TDmPosto: the fuel-station data module (pumps, nozzles, tanks, dispensings). One instance,
// DmPosto, created at start-up after DmSPED. Its datasets join it with the fuel screens; the
// display formats of their fields are set when the module is created.

#include "platform/comp/Component.h"

class TDmPosto : public TComponent {
public:
    explicit TDmPosto(TComponent* AOwner = nullptr);
    ~TDmPosto() override;
    TDmPosto(const TDmPosto&) = delete;
    TDmPosto& operator=(const TDmPosto&) = delete;

    // Working values of the fuel book.
    double SALDO = 0, VTACF = 0, VTANF = 0, AFER = 0, VESPEB = 0;
};

extern TDmPosto* DmPosto;
