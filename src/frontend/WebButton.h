// A button that opens a web page in the system's browser, or a page shipped in the content folder.
#pragma once

#include <string>

#include "platform/scene/Behaviour.h"

class WebButton final : public Behaviour {
public:
    // "https://..." or "http://..."; anything else is a content-relative page such as "help/index.html".
    std::string link;

    void OnClicked();
    // What OnClicked hands to the browser: the web link itself, or the file:// link of the content page;
    // empty (logged) when a content page is unsafe or missing.
    std::string Target() const;
};
