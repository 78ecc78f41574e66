// The large title across the screen that tells how a siege went: the crate lost, or the wave beaten.
#pragma once

#include <string>

#include "platform/scene/Behaviour.h"
#include "platform/scene/Ref.h"

class SceneObject;
class Text;

class SiegeEndTitle final : public Behaviour {
public:
    static thread_local Ref<SiegeEndTitle> instance;

    Ref<SceneObject> Panel;  // hidden until there is something to say
    Ref<Text> Title;
    Ref<Text> Hint;          // how to play again

    // Shows the translated title on this peer; the game goes on underneath.
    static void Show(const std::string& title);
    // What the title shows, untranslated; empty while hidden.
    static std::string Shown();

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    std::string shown;
};
