#pragma once

#include <cmath>

#include "input/sweep.h"
#include "model/complex.h"

using namespace vok;
