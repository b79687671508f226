// The control: the same compile finds a platform header.
#include "platform/sys/Format.h"
