#include "multiplayer/Networking.h"

thread_local bool Networking::RunningSingleplayer = true;
