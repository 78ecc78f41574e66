#include "multiplayer/Chat.h"

#include "platform/core/Log.h"

void Chat::SendServerChatMessage(const std::string& message) { Log::Info("Chat: " + message); }
