#include "launch/JoinWatch.h"

#include <cstdio>

#include "frontend/LanguageManager.h"
#include "frontend/MainMenu.h"
#include "multiplayer/ServerBrowser.h"
#include "platform/app/SystemServices.h"
#include "platform/net/NetworkManager.h"
#include "platform/scene/Engine.h"

void JoinWatch::Watch(NetworkManager& manager, bool quitWhenLost) {
    // One watch per run: the command line joins once.
    static thread_local uint64_t subscription = 0;
    static thread_local NetworkManager* watched = nullptr;
    if (watched && subscription) watched->OnClientDisconnectCallback.Remove(subscription);
    watched = &manager;
    subscription = manager.OnClientDisconnectCallback.Add([&manager, quitWhenLost](uint64_t) {
        if (manager.IsServer()) return;
        const ConnectionEnd& end = manager.LastConnectionEnd();
        std::fprintf(stderr, "shatterbox: %s\n", end.Describe().c_str());
        if (quitWhenLost) {
            SystemServices::Quit(kExitCode);
            return;
        }
        // A game that was joined and then lost is the network-game object's to report ("Server was closed").
        if (end.WasApproved) return;
        // The browser's chosen-game window, through which the join went, says it already.
        if (ServerBrowser::instance) return;
        if (MainMenu::instance) {
            MainMenu::instance->Notify("Failed to connect");
            return;
        }
        // A command-line join waits in an empty scene: the main menu comes up with the message.
        MainMenu::NotificationString = LanguageManager::GetLocalizedString("Failed to connect");
        if (Engine* e = Engine::current()) e->Scenes().LoadScene(0);
    });
}
