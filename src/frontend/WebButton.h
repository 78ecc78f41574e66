// A button that opens a web page in the system's browser.
#pragma once

#include <string>

#include "platform/scene/Behaviour.h"

class WebButton final : public Behaviour {
public:
    std::string link;

    void OnClicked();
};
