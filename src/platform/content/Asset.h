// Base of loadable content (templates, meshes, clips...): loaded once per peer by path and shared.
#pragma once

#include <string>

class Asset {
public:
    virtual ~Asset() = default;
    std::string path;  // content-relative, without extension
};
