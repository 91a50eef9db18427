#pragma once

// Deliberately upward: the runtime reaching the ui host.
#include "ui/Model.h"
