/*
 * Collects the errors of a load and settles its references after the objects exist. The ids and
 * roots must be filled before RunFixups, because the fixups search them through FindReference.
 */
#include "platform/content/LoadContext.h"

#include "platform/scene/SceneObject.h"

void LoadContext::Fail(const std::string& message) {
    std::string e = file;
    if (!object.empty()) e += ": object '" + object + "'";
    if (!field.empty()) e += ", field '" + field + "'";
    e += ": " + message;
    errors.push_back(std::move(e));
}

void LoadContext::RunFixups() {
    // A fixup must not call Defer: growing the vector would invalidate this loop.
    for (auto& f : fixups) f(*this);
    fixups.clear();
}

SceneObject* LoadContext::FindReference(const std::string& idOrPath) const {
    if (auto it = ids.find(idOrPath); it != ids.end()) return it->second;
    // Otherwise a path of names from a root: "Canvas/Panel/Button".
    size_t slash = idOrPath.find('/');
    // Without a slash this is the whole text. Roots may share a name, so when the rest of a path
    // isn't found under one, the next is tried.
    std::string rootName = idOrPath.substr(0, slash);
    for (auto* r : roots) {
        if (r->name != rootName) continue;
        if (slash == std::string::npos) return r;
        if (auto* t = r->transform()->Find(idOrPath.substr(slash + 1))) return t->gameObject();
    }
    // A bare name: the first object of that name, depth first.
    if (slash == std::string::npos)
        for (auto* r : roots)
            if (auto* t = r->transform()->FindDeep(idOrPath)) return t->gameObject();
    return nullptr;
}
