/*
 * Defines the single-player flag, one copy per thread, initially true.
 */
#include "game/Session.h"

thread_local bool Session::RunningSingleplayer = true;
