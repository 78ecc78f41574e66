// The network game of this peer; for now only the single-player flag that the damage code consults.
#pragma once

class Networking {
public:
    // The current or next game is single player (nothing is replicated). True until a lobby or a join says otherwise.
    static thread_local bool RunningSingleplayer;
};
