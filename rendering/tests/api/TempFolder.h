// The temporary folder of the tests under its older include name (it lives in support/).
#pragma once

// The temporary folder lives in support/; this name keeps working for existing includes.
#include "support/TempFolder.h"
