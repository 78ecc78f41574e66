// Whether the current or next game is played alone. The launcher, the lobby and the browser write it.
#pragma once

struct Session {
    // True until a lobby or a join says otherwise.
    static thread_local bool RunningSingleplayer;
};
