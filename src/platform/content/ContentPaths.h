// Where content lives, and the check that keeps content-relative paths inside it.
#pragma once

#include <string>

class ContentPaths {
public:
    static void SetRoot(const std::string& dir);
    static const std::string& Root();
    // Root + "/" + relative; the caller checks IsSafeRelative for paths that come from outside.
    static std::string Resolve(const std::string& relative);
    // Plain relative paths only: no "..", no leading '/', no backslashes or control characters.
    static bool IsSafeRelative(const std::string& relative);
    // The content folder next to the running executable (or `executablePath`), or where an install puts it
    // (../share/shatterbox/content); empty when neither exists.
    static std::string FindDefault(const std::string& executablePath);
};
