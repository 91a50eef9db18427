#pragma once

// Downward, as the rule allows: the ui on the runtime.
#include "runtime/Fine.h"
