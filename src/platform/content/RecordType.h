// Plain records inside content fields (a weapon's data, a body's weapon models): read from JSON objects, deep-copied
// with their references remapped when the owning object is cloned.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/content/FieldCodec.h"

// Marks a struct as a content record; its fields are registered once with RecordType<T>.
struct ContentRecord {};

template <class T>
struct RecordField {
    std::string name;
    std::function<void(T&, const nlohmann::json&, LoadContext&)> read;
    std::function<void(T& dst, const T& src, const CopyContext&)> copy;
};

template <class T>
struct RecordInfo {
    static std::string& Name() {
        static std::string name = "record";
        return name;
    }
    // Type metadata filled by static initialisers, shared by every peer like the component registry.
    static std::vector<RecordField<T>>& Fields() {
        static std::vector<RecordField<T>> fields;
        return fields;
    }
    static const RecordField<T>* Find(const std::string& field) {
        for (const auto& f : Fields())
            if (f.name == field) return &f;
        return nullptr;
    }
};

// Registration, written once per record type in its source file:
//   static const auto reg = RecordType<WeaponData>("WeaponData").Field("name", &WeaponData::name);
template <class T>
class RecordType {
public:
    explicit RecordType(const std::string& name) {
        static_assert(std::is_base_of_v<ContentRecord, T>, "records derive from ContentRecord");
        RecordInfo<T>::Name() = name;
    }
    template <class F>
    RecordType& Field(const std::string& fieldName, F T::*member) {
        RecordInfo<T>::Fields().push_back(RecordField<T>{
            fieldName,
            [member](T& r, const nlohmann::json& j, LoadContext& ctx) { FieldCodec<F>::Read(j, r.*member, ctx); },
            [member](T& dst, const T& src, const CopyContext& copy) {
                FieldCodec<F>::Copy(dst.*member, src.*member, copy);
            }});
        return *this;
    }
};

namespace recordcodec {
template <class T>
void ReadFields(const nlohmann::json& j, T& v, LoadContext& ctx) {
    if (!j.is_object()) return ctx.Fail("expected an object of " + RecordInfo<T>::Name() + " fields");
    std::string outer = ctx.field;
    for (auto it = j.begin(); it != j.end(); ++it) {
        ctx.field = outer + "." + it.key();
        if (const RecordField<T>* f = RecordInfo<T>::Find(it.key())) f->read(v, it.value(), ctx);
        else ctx.Fail("unknown field of " + RecordInfo<T>::Name());
    }
    ctx.field = outer;
}
template <class T>
void CopyFields(T& dst, const T& src, const CopyContext& copy) {
    for (const auto& f : RecordInfo<T>::Fields()) f.copy(dst, src, copy);
}
}  // namespace recordcodec

template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_base_of_v<ContentRecord, T>>> {
    static void Read(const nlohmann::json& j, T& v, LoadContext& ctx) { recordcodec::ReadFields(j, v, ctx); }
    static void Copy(T& dst, const T& src, const CopyContext& copy) {
        dst = src;
        recordcodec::CopyFields(dst, src, copy);
    }
};

// Shared records: the copy of an object gets records of its own, so that changing one instance's data (a doubled
// magazine) leaves the template and other instances alone.
template <class T>
struct FieldCodec<std::shared_ptr<T>, std::enable_if_t<std::is_base_of_v<ContentRecord, T>>> {
    static void Read(const nlohmann::json& j, std::shared_ptr<T>& v, LoadContext& ctx) {
        if (j.is_null()) {
            v = nullptr;
            return;
        }
        v = std::make_shared<T>();
        recordcodec::ReadFields(j, *v, ctx);
    }
    static void Copy(std::shared_ptr<T>& dst, const std::shared_ptr<T>& src, const CopyContext& copy) {
        if (!src) {
            dst = nullptr;
            return;
        }
        dst = std::make_shared<T>(*src);
        recordcodec::CopyFields(*dst, *src, copy);
    }
};
