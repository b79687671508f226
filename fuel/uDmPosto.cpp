#include "fuel/uDmPosto.h"

TDmPosto* DmPosto = nullptr;

TDmPosto::TDmPosto(TComponent* AOwner)
    : TComponent(AOwner)
{
    SetName(QStringLiteral("DmPosto"));
}

TDmPosto::~TDmPosto() = default;
