/*
 * Keeps a table from component type and method name to an action, and parses text arguments for
 * such calls. Registration and lookup take the same mutex.
 */
#include "platform/ui/UiActions.h"

#include <cstdlib>
#include <map>
#include <mutex>

namespace {
// Filled by static initialisers before any peer runs and read-only afterwards: one table for the process.
std::map<std::pair<std::string, std::string>, UiActions::Action>& Table() {
    // Built on first use, so static initialisers in other source files can register in whatever
    // order they run.
    static std::map<std::pair<std::string, std::string>, UiActions::Action> table;
    return table;
}
std::mutex& TableMutex() {
    static std::mutex m;
    return m;
}
}  // namespace

void UiActions::Register(const std::string& componentType, const std::string& method, Action action) {
    std::lock_guard lock(TableMutex());
    Table()[{componentType, method}] = std::move(action);
}

const UiActions::Action* UiActions::Find(const std::string& componentType, const std::string& method) {
    std::lock_guard lock(TableMutex());
    auto it = Table().find({componentType, method});
    // The pointer outlives the lock because map entries do not move and nothing here erases them.
    return it == Table().end() ? nullptr : &it->second;
}

int UiActions::ToInt(const std::string& s) { return static_cast<int>(std::strtol(s.c_str(), nullptr, 10)); }
float UiActions::ToFloat(const std::string& s) { return std::strtof(s.c_str(), nullptr); }
