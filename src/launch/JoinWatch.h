// Watches a game joined from the command line: when it cannot be joined or is lost, the player is told, and a
// headless or demo run ends with a non-zero exit code instead of running on with nothing to do.
#pragma once

class NetworkManager;

class JoinWatch {
public:
    static constexpr int kExitCode = 3;  // the game could not be joined or was lost

    // Subscribes to the manager's own-connection-ended event; `quitWhenLost` for headless and demo runs.
    static void Watch(NetworkManager& manager, bool quitWhenLost);
};
