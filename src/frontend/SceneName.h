// The scene name of a build index: the map selection and the lobby start maps by it.
#pragma once

#include <string>

namespace SceneName {
// The text of a path between its last "/" and its last "." (a name with two dots loses only the last part).
std::string FromPath(const std::string& path);
// The scene with this build index; empty (logged) when the build has none.
std::string FromIndex(int buildIndex);
}  // namespace SceneName
