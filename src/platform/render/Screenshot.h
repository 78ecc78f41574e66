// Writes the last rendered frame (scene and interface) of this peer to a PNG file.
#pragma once

#include <string>

class Screenshot {
public:
    // False with a logged warning when nothing has been rendered (headless, no frame yet) or the file cannot be written.
    static bool Save(const std::string& path);
};
