#include "fiscal/paf/uDmSPED.h"

TDmSPED* DmSPED = nullptr;

TDmSPED::TDmSPED(TComponent* AOwner)
    : TComponent(AOwner)
{
    SetName(QStringLiteral("DmSPED"));
}

TDmSPED::~TDmSPED() = default;
