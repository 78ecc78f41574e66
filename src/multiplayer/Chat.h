// The in-game chat; for now only the host's server messages, written to the log.
#pragma once

#include <string>

class Chat {
public:
    static void SendServerChatMessage(const std::string& message);
};
