#include "panel.h"
#include "platform/tty.h"
#include "zav/table.h"

using namespace vok;
using namespace zav;
