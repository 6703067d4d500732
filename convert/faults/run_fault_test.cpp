// Faults during a batch conversion.
#include <gtest/gtest.h>

#include "batch_run.h"
