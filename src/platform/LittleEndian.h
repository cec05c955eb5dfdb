#pragma once
// Kept for code written before the big-endian helpers joined these.
#include "platform/ByteOrder.h"
