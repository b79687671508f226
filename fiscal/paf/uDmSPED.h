#pragma once
// TDmSPED: the SPED data module, home of what the two SPED file builders share. One instance,
// DmSPED, created at start-up after the master-data modules and before DmPosto. Its datasets and
// builders join it with the SPED files.

#include "platform/comp/Component.h"

class TDmSPED : public TComponent {
public:
    explicit TDmSPED(TComponent* AOwner = nullptr);
    ~TDmSPED() override;
    TDmSPED(const TDmSPED&) = delete;
    TDmSPED& operator=(const TDmSPED&) = delete;
};

extern TDmSPED* DmSPED;
