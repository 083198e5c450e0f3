#pragma once

// The temporary folder lives in support/; this name keeps working for existing includes.
#include "support/TempFolder.h"
