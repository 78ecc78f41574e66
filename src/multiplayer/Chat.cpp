/*
 * Carries chat lines between the peers and shows them in a scrolling box. The host writes its own
 * text to its box and sends it on, while a client sends raw text to the host and sees it only when
 * it comes back as a finished line. The host cleans and rate-limits client text and takes the name
 * from its player list, not from the message. Shown lines pass through WriteToBox, which also
 * removes the oldest ones and scrolls. ChatOpened is the shared state behind the visible controls,
 * the line colours and the pausing of timed lines.
 */
#include "multiplayer/Chat.h"

#include "frontend/MainMenu.h"
#include "multiplayer/Networking.h"
#include "platform/content/ComponentRegistry.h"
#include "platform/content/Resources.h"
#include "platform/content/Template.h"
#include "platform/core/Log.h"
#include "platform/core/Utf.h"
#include "platform/net/NetworkManager.h"
#include "platform/scene/Engine.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/Time.h"
#include "platform/scene/Transform.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/LayoutGroup.h"
#include "platform/ui/LayoutRebuilder.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiActions.h"
#include "structures/DestroyTimer.h"

thread_local Ref<Chat> Chat::instance;

namespace {
const auto reg = ComponentType<Chat>("Chat")
                     .Field("Content", &Chat::Content)
                     .Field("text", &Chat::text)
                     .Field("MessagesGoUp", &Chat::MessagesGoUp)
                     .Field("MessagesDisappear", &Chat::MessagesDisappear)
                     .Field("ChatOpened", &Chat::ChatOpened)
                     .Field("ChatField", &Chat::ChatField)
                     .Field("SendButton", &Chat::SendButton)
                     .Field("content", &Chat::content)
                     .Field("ActiveColor", &Chat::ActiveColor)
                     .Field("HiddenColor", &Chat::HiddenColor)
                     .Field("Background", &Chat::Background)
                     .Field("UseHudButton", &Chat::UseHudButton);

const bool actions = (UiActions::Define<Chat>("Chat", "SendChatMessage", &Chat::SendChatMessage),
                      UiActions::Define<Chat>("Chat", "ToggleChat", &Chat::ToggleChat),
                      UiActions::Define<Chat>("Chat", "Clear", &Chat::Clear), true);

bool PeerIsHost() { return NetworkManager::Singleton && NetworkManager::Singleton->IsHost(); }

void SetShown(const Ref<SceneObject>& o, bool visible) {
    if (SceneObject* obj = o.get()) obj->SetActive(visible);
}
}  // namespace

std::string Chat::CleanMessage(const std::string& msg) {
    if (!Utf::IsValidUtf8(msg)) return "";
    std::string kept;
    kept.reserve(msg.size());
    for (size_t i = 0; i < msg.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(msg[i]);
        // Tabs and line breaks go without leaving a space, so "a", tab, "b" becomes "ab", and one
        // message cannot spread over several lines.
        if (c < 0x20 || c == 0x7F) continue;
        // C1 controls (U+0080..U+009F) are two bytes: C2 80..9F.
        if (c == 0xC2 && i + 1 < msg.size() && static_cast<unsigned char>(msg[i + 1]) <= 0x9F) {
            // The text has passed the UTF-8 check, so the byte after C2 is at least 80 and testing
            // the upper bound is enough; C2 A0 and above are kept.
            ++i;
            continue;
        }
        kept += static_cast<char>(c);
    }
    kept = Utf::Trim(kept);
    // Measured after cleaning and trimming, so removed characters and outer spaces do not count
    // towards the limit.
    if (Utf::Utf16Length(kept) > kMaxMessageLength) return "";
    return kept;
}

// ---- lifecycle ----

void Chat::Awake() {
    if (InputField* f = text.get()) {
        // A limit set in the content wins; only 0 is replaced.
        if (f->characterLimit == 0) f->characterLimit = static_cast<int>(kMaxMessageLength);
        f->onSubmit.Add([self = Ref<Chat>(this)](const std::string&) {
            if (Chat* chat = self.get()) chat->SendChatMessage();
        });
    }
}

void Chat::OnEnable() {
    if (Transform* c = Content.get()) LayoutRebuilder::Rebuild(c);
    instance = this;
    ShowControls();
}

void Chat::OnDisable() {
    // Another chat may have taken the place by now; clearing only its own entry keeps that one
    // reachable.
    if (instance.get() == this) instance = nullptr;
}

void Chat::Start() {
    if (!UseHudButton) return;
    // The HUD shows the CHAT button; the chat, which owns the box, gives it its action.
    SceneObject* button = HudChatButton();
    Button* b = button ? button->GetComponent<Button>() : nullptr;
    if (!b) return;
    hudButton = button;
    hudHandler = b->onClick.Add([self = Ref<Chat>(this)] {
        if (Chat* chat = self.get()) chat->ToggleChat();
    });
}

void Chat::OnDestroy() {
    // The button is the HUD's: it may be gone already, or it may outlive the chat, and then the
    // handler must not stay on it.
    if (SceneObject* button = hudButton.get())
        if (Button* b = button->GetComponent<Button>()) b->onClick.Remove(hudHandler);
    if (instance.get() == this) instance = nullptr;
}

void Chat::ShowControls() {
    SetShown(SendButton, ChatOpened);
    if (InputField* f = ChatField.get()) f->gameObject()->SetActive(ChatOpened);
    SetShown(Background, ChatOpened);
    // While closed, the box lets pointer hits pass to what lies behind it.
    if (Image* i = content.get()) i->raycastTarget = ChatOpened;
}

// ---- sending ----

void Chat::SendChatMessage() {
    InputField* field = text.get();
    if (!field || field->text.empty()) return;
    NetworkManager* nm = NetworkManager::Singleton;
    if (nm && nm->IsHost()) {
        std::string msg = CleanMessage(field->text);
        if (!msg.empty()) {
            std::string line = "(" + MainMenu::PlayerName + "): " + msg;
            // MessageToClients returns at once on a server, so the host has to fill its own box
            // here.
            WriteToBox(line);
            if (IsSpawned()) MessageToClients_ClientRpc(line);
        }
    } else if (nm && nm->IsConnectedClient() && IsSpawned()) {
        MessageToServer_ServerRpc(field->text);
    } else {
        Log::Warning("Chat: not in a network game; the message is not sent");
    }
    field->SetText("");
    if (MessagesDisappear) ToggleChat();
}

// Keeps a sliding window of accepted times per client. With lines at 0, 1, 2, 3 and 4 seconds, one
// at 4.5 is refused and one at 5 passes, because the first time has then left the window. Refused
// lines are not recorded, so trying too often does not lengthen the wait.
bool Chat::WithinRate(uint64_t client) {
    const double now = Time::realtimeSinceStartupAsDouble;
    std::deque<double>& times = sentAt[client];
    while (!times.empty() && now - times.front() >= kWindowSeconds) times.pop_front();
    if (static_cast<int>(times.size()) >= kMaxLinesPerWindow) return false;
    times.push_back(now);
    return true;
}

void Chat::MessageToServer(const std::string& msg, const ServerRpcParams& params) {
    if (!IsServer()) return;
    Networking* net = Networking::instance.get();
    const PlayerData* sender = net ? net->GetPlayer(params.SenderClientId) : nullptr;
    // Without a record in the player list there is no name to show, so the line is dropped.
    if (!sender) return;
    const std::string clean = CleanMessage(msg);
    if (clean.empty()) {
        Log::Warning("Chat: a line from client " + std::to_string(params.SenderClientId) +
                     " is empty, too long or not UTF-8; dropped");
        return;
    }
    if (!WithinRate(params.SenderClientId)) {
        Log::Warning("Chat: client " + std::to_string(params.SenderClientId) + " sends too fast; a line is dropped");
        return;
    }
    const std::string name = sender->Name;  // the record may move when the list changes
    OnChatMessageReceived(clean, name);
    MessageToClients_ClientRpc("(" + name + "): " + clean);
}

void Chat::MessageToClients(const std::string& msg) {
    NetworkManager* nm = NetworkManager::Singleton;
    if (!nm || nm->IsServer() || !nm->IsClient()) return;
    // The extra 64 units leave room for the name: a full message of 120 plus the four characters
    // around the name allows a name of 60.
    if (!Utf::IsValidUtf8(msg) || Utf::Utf16Length(msg) > kMaxMessageLength + 64) {
        Log::Warning("Chat: a line from the host is not UTF-8 or too long; dropped");
        return;
    }
    WriteToBox(msg);
}

void Chat::SendServerChatMessage(const std::string& line) {
    Chat* chat = instance.get();
    // Callers need not check for a chat box or for being the host; in those cases the line goes
    // only to the log.
    if (!chat || line.empty() || !PeerIsHost()) {
        Log::Info("Chat: " + line);
        return;
    }
    chat->WriteToBox(line);
    if (chat->IsSpawned()) chat->MessageToClients_ClientRpc(line);
}

void Chat::OnChatMessageReceived(const std::string& msg, const std::string& sender) {
    WriteToBox("(" + sender + "): " + msg);
}

// ---- the box ----

void Chat::WriteToBox(const std::string& line) {
    Log::Info("Chat: " + line);
    Transform* parent = Content.get();
    auto tpl = Resources::Load("Ui/ChatMessage");
    if (!parent || !tpl || !tpl->Root()) return;
    SceneObject* go = Instantiate(*tpl, parent);
    if (MessagesGoUp) go->transform()->SetSiblingIndex(0);
    Text* t = go->GetComponentInChildren<Text>(true);
    if (t) t->color = ChatOpened ? ActiveColor : HiddenColor;
    if (MessagesDisappear) {
        DestroyTimer* timer = go->AddComponent<DestroyTimer>();
        timer->Disable = true;
        timer->seconds = kLineSeconds;
    }
    if (t) t->SetText(line);
    // The oldest lines go once the box holds many.
    while (parent->childCount() > static_cast<int>(kMaxLines)) {
        SceneObject* oldest = parent->GetChild(MessagesGoUp ? parent->childCount() - 1 : 0)->gameObject();
        // Detaching lowers childCount at once, so the loop ends even if the destruction itself
        // comes later.
        oldest->transform()->SetParent(nullptr);
        ::Destroy(oldest);
    }
    // The layout has to take in the new line before scrolling, or the position would be set
    // against the old height.
    LayoutRebuilder::Rebuild(parent);
    ScrollToNewest();
}

void Chat::ScrollToNewest() {
    Transform* parent = Content.get();
    if (!parent) return;
    // Looks for the nearest scroll view above Content. Position 1 is its top and 0 its bottom,
    // whichever end new lines are added to.
    for (Transform* t = parent->parent(); t; t = t->parent())
        if (ScrollRect* scroll = t->gameObject()->GetComponent<ScrollRect>()) {
            scroll->SetVerticalNormalizedPosition(MessagesGoUp ? 1.0f : 0.0f);
            return;
        }
}

// Opening shows the lines again, also those whose time has run out, and pauses their timers so
// that they can be read. Closing hides the spent ones and lets the others count on from where they
// stopped. Lines without a timer stay visible and only change colour.
void Chat::ToggleChat() {
    ChatOpened = !ChatOpened;
    ShowControls();
    Transform* parent = Content.get();
    if (!parent) return;
    if (ChatOpened) {
        if (InputField* f = ChatField.get()) f->ActivateInputField();
    }
    for (int i = 0; i < parent->childCount(); ++i) {
        SceneObject* line = parent->GetChild(i)->gameObject();
        DestroyTimer* timer = line->GetComponent<DestroyTimer>();
        Text* t = line->GetComponentInChildren<Text>(true);
        if (ChatOpened) {
            line->SetActive(true);
            if (timer) timer->Pause();
            if (t) t->color = ActiveColor;
        } else {
            if (timer && timer->seconds <= 0) line->SetActive(false);
            if (timer) timer->Resume();
            if (t) t->color = HiddenColor;
        }
    }
    // The reader may have scrolled back while the box was open; closed, it should show the latest
    // lines.
    if (!ChatOpened) ScrollToNewest();
}

void Chat::Clear() {
    Transform* parent = Content.get();
    if (!parent) return;
    // Gathered first, so that destroying a line cannot shift the indexes still to be read.
    std::vector<SceneObject*> lines;
    for (int i = 0; i < parent->childCount(); ++i) lines.push_back(parent->GetChild(i)->gameObject());
    for (SceneObject* l : lines) ::Destroy(l);
}

std::vector<std::string> Chat::Lines() const {
    std::vector<std::string> out;
    Transform* parent = Content.get();
    if (!parent) return out;
    // The search covers inactive objects too, so lines hidden by their timers are still listed.
    for (int i = 0; i < parent->childCount(); ++i)
        if (Text* t = parent->GetChild(i)->gameObject()->GetComponentInChildren<Text>(true)) out.push_back(t->text);
    return out;
}
