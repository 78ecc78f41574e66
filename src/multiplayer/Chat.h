// The chat box of the lobby and of a map: clients send their text to the host, which names the sender from the
// player list and sends the finished line to everybody; the host also posts lines of its own ("X Left").
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>

#include "game/Hook.h"
#include "platform/core/Color.h"
#include "platform/net/ClientRpc.h"
#include "platform/net/NetworkBehaviour.h"
#include "platform/net/ServerRpc.h"
#include "platform/scene/Ref.h"

class Image;
class InputField;
class SceneObject;
class Transform;

class Chat final : public NetworkBehaviour {
public:
    using Self = Chat;

    static thread_local Ref<Chat> instance;
    static constexpr size_t kMaxMessageLength = 120;  // UTF-16 units; longer lines are refused by the host
    static constexpr int kMaxLinesPerWindow = 5;      // lines one client may send in kWindowSeconds
    static constexpr double kWindowSeconds = 5;
    static constexpr float kLineSeconds = 5;          // a line hides itself this long after it arrives
    static constexpr size_t kMaxLines = 200;          // the oldest lines go beyond this

    // Content fields.
    Ref<Transform> Content;
    Ref<InputField> text;
    bool MessagesGoUp = false;
    bool MessagesDisappear = false;
    bool ChatOpened = true;
    Ref<InputField> ChatField;
    Ref<SceneObject> SendButton;
    Ref<Image> content;
    Color ActiveColor{1, 1, 1, 1};
    Color HiddenColor{1, 1, 1, 0.5f};
    Ref<SceneObject> Background;
    bool UseHudButton = false;  // a map's chat opens with the HUD's CHAT button

    // The HUD's CHAT button, or null; the HUD sits above the chat and binds this.
    static inline constinit Hook<SceneObject*()> HudChatButton;

    ServerRpc<std::string> MessageToServer_ServerRpc{this, "MessageToServer_ServerRpc", &Self::MessageToServer,
                                                     RequireOwnership::No};
    ClientRpc<std::string> MessageToClients_ClientRpc{this, "MessageToClients_ClientRpc", &Self::MessageToClients};

    void SendChatMessage();
    void ToggleChat();
    void Clear();
    static void SendServerChatMessage(const std::string& text);
    void OnChatMessageReceived(const std::string& msg, const std::string& sender);
    void WriteToBox(const std::string& line);

    // The message as the host relays it: control characters removed, surrounding space trimmed; empty when the
    // result is empty, too long or not UTF-8.
    static std::string CleanMessage(const std::string& msg);
    // The lines in the box, top to bottom.
    std::vector<std::string> Lines() const;

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void Start() override;

private:
    void MessageToServer(const std::string& msg, const ServerRpcParams& params);
    void MessageToClients(const std::string& msg);
    bool WithinRate(uint64_t client);
    void ShowControls();
    void ScrollToNewest();

    std::map<uint64_t, std::deque<double>> sentAt;  // host: recent lines per client
    Ref<SceneObject> hudButton;
    uint64_t hudHandler = 0;
};
