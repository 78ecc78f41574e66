// Component types by name with their content fields, for loading scenes and copying objects.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/content/FieldCodec.h"
#include "platform/content/LoadContext.h"
#include "platform/scene/Component.h"

// One content field behind type-erased functions. Both cast the Component down without a check, so
// they may only be given objects of the type that registered the field, or of one derived from it.
struct FieldInfo {
    std::string name;
    std::function<void(Component&, const nlohmann::json&, LoadContext&)> read;
    std::function<void(Component& dst, const Component& src, const CopyContext&)> copy;
};

class ComponentTypeInfo {
public:
    std::string name;
    // A placeholder until Register sets the real type, because std::type_index has no default
    // constructor.
    std::type_index type = typeid(void);
    std::function<std::unique_ptr<Component>()> create;
    std::vector<FieldInfo> fields;

    const FieldInfo* FindField(const std::string& fieldName) const;
};

class ComponentRegistry {
public:
    static ComponentRegistry& Instance();
    ComponentTypeInfo& Register(const std::string& name, std::type_index type,
                                std::function<std::unique_ptr<Component>()> create);
    const ComponentTypeInfo* Find(const std::string& name) const;
    const ComponentTypeInfo* Find(std::type_index type) const;
    std::unique_ptr<Component> Create(const std::string& name) const;

private:
    std::vector<std::unique_ptr<ComponentTypeInfo>> types;
};

// Registration, written once per type in its source file:
//   static const auto reg = ComponentType<Door>("Door").Field("speed", &Door::speed).Field("hinge", &Door::hinge);
template <class T>
class ComponentType {
public:
    explicit ComponentType(const std::string& name)
        : info(ComponentRegistry::Instance().Register(name, typeid(T), [] { return std::make_unique<T>(); })) {}

    // F is deduced from the member pointer and picks the FieldCodec at compile time, so a field of
    // a type without a codec doesn't compile. The lambdas keep only the member pointer and get the
    // object on each call.
    template <class F>
    ComponentType& Field(const std::string& fieldName, F T::*member) {
        info.fields.push_back(FieldInfo{
            fieldName,
            [member](Component& c, const nlohmann::json& j, LoadContext& ctx) {
                FieldCodec<F>::Read(j, static_cast<T&>(c).*member, ctx);
            },
            [member](Component& dst, const Component& src, const CopyContext& copy) {
                FieldCodec<F>::Copy(static_cast<T&>(dst).*member, static_cast<const T&>(src).*member, copy);
            }});
        return *this;
    }

    // Inherits the content fields of a registered base type.
    template <class B>
    ComponentType& Base() {
        static_assert(std::is_base_of_v<B, T>);
        // Copies the fields B has at this moment, so B's registration has to run first; if B isn't
        // registered, nothing is added. The copied functions cast to B, which is valid for a T
        // because T derives from B.
        if (const ComponentTypeInfo* base = ComponentRegistry::Instance().Find(typeid(B))) {
            for (const FieldInfo& f : base->fields) info.fields.push_back(f);
        }
        return *this;
    }

private:
    // Refers to the entry inside the registry, so chained calls extend the registered type
    // directly.
    ComponentTypeInfo& info;
};
