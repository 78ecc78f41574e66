// State of one content load: the file, the object and field being read, errors, ids and deferred references.
#pragma once

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

class SceneObject;
class EngineObject;

class LoadContext {
public:
    explicit LoadContext(std::string filePath) : file(std::move(filePath)) {}

    std::string file;
    std::string object;  // name of the object being read
    std::string field;   // field being read

    // Records an error naming the file, the object and the field.
    void Fail(const std::string& message);
    bool Failed() const { return !errors.empty(); }
    const std::vector<std::string>& Errors() const { return errors; }

    std::unordered_map<std::string, SceneObject*> ids;  // "id" of objects in this file
    std::vector<SceneObject*> roots;
    // References are resolved once every object of the file exists.
    void Defer(std::function<void(LoadContext&)> fixup) { fixups.push_back(std::move(fixup)); }
    void RunFixups();
    // An id, a path of names from a root ("Canvas/Panel"), or a bare name found depth first.
    SceneObject* FindReference(const std::string& idOrPath) const;

private:
    std::vector<std::string> errors;
    std::vector<std::function<void(LoadContext&)>> fixups;
};

// Maps originals to copies while a hierarchy is cloned, so references inside it point into the copy.
class CopyContext {
public:
    std::unordered_map<const EngineObject*, EngineObject*> map;
    template <class T> T* Remap(T* original) const {
        if (!original) return nullptr;
        auto it = map.find(original);
        return it == map.end() ? original : static_cast<T*>(it->second);
    }
};
