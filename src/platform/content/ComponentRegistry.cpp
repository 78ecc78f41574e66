/*
 * Keeps component types in registration order and finds them by a linear search on name or C++
 * type, so the first match wins. Create builds on the lookup by name and gives null for an unknown
 * one.
 */
#include "platform/content/ComponentRegistry.h"

const FieldInfo* ComponentTypeInfo::FindField(const std::string& fieldName) const {
    for (const auto& f : fields)
        if (f.name == fieldName) return &f;
    return nullptr;
}

ComponentRegistry& ComponentRegistry::Instance() {
    // Filled by static registrations before main and read-only afterwards, so one table serves every peer.
    static ComponentRegistry registry;
    return registry;
}

ComponentTypeInfo& ComponentRegistry::Register(const std::string& name, std::type_index type,
                                               std::function<std::unique_ptr<Component>()> create) {
    auto info = std::make_unique<ComponentTypeInfo>();
    info->name = name;
    info->type = type;
    info->create = std::move(create);
    // Each entry has its own heap allocation, so the reference returned here and the pointers from
    // Find stay valid when the vector grows.
    types.push_back(std::move(info));
    return *types.back();
}

const ComponentTypeInfo* ComponentRegistry::Find(const std::string& name) const {
    for (const auto& t : types)
        if (t->name == name) return t.get();
    return nullptr;
}

const ComponentTypeInfo* ComponentRegistry::Find(std::type_index type) const {
    for (const auto& t : types)
        if (t->type == type) return t.get();
    return nullptr;
}

std::unique_ptr<Component> ComponentRegistry::Create(const std::string& name) const {
    const ComponentTypeInfo* info = Find(name);
    if (!info) return nullptr;
    auto c = info->create();
    // Links the new component to its registry entry, which lives as long as the registry does.
    c->typeInfo = info;
    return c;
}
