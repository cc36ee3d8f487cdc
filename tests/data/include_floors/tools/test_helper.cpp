#include <tests/support/test_files.h>

#include "vok/batch.h"

using namespace vok;
