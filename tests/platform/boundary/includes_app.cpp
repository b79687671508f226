// Compiled as a platform file would be: it must not find a subsystem's header.
#include "app/uLibrary.h"
