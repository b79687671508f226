#pragma once
// The fixed-width line builder lives in platform, where the Sintegra component shares it.
#include "platform/sys/LinhaFixa.h"
