#include "peer/sources/xplane.h"

#include <gtest/gtest.h>

namespace {}  // namespace
