#include "panel.h"
#include "platform/tty.h"
#include "zav/table.h"
