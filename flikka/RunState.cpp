/*
 * Defines g, the one RunState shared by engine and key handling.
 */
#include "flikka/RunState.h"

RunState g;
