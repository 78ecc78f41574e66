// The list of hosted games and the chosen-game window of the main menu.
#pragma once

#include "platform/scene/Behaviour.h"
#include "platform/scene/Ref.h"

class ServerBrowser final : public Behaviour {
public:
    static thread_local Ref<ServerBrowser> instance;

    // Closes the chosen-game window, if the browser exists; `reopenBrowser` shows the list again.
    static void CloseChosenServerWindow(bool reopenBrowser);
    int windowsClosed = 0;  // until the window exists

protected:
    void Awake() override;
    void OnDestroy() override;
};
