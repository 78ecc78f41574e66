// How each kind of content field is read from JSON and copied when an object is cloned.
#pragma once

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/content/Asset.h"
#include "platform/content/Assets.h"
#include "platform/content/LoadContext.h"
#include "platform/core/Color.h"
#include "platform/core/Quaternion.h"
#include "platform/core/Vector2.h"
#include "platform/core/Vector3.h"
#include "platform/scene/Ref.h"
#include "platform/scene/SceneObject.h"

// Declared but not defined, so a type without a specialization fails to compile. `Enable` lets a
// specialization cover a whole family of types by a trait, as for enumerations and asset pointers.
template <class T, class Enable = void>
struct FieldCodec;

// Values without references: copying is assignment.
template <class T>
struct PlainCopy {
    static void Copy(T& dst, const T& src, const CopyContext&) { dst = src; }
};

namespace fieldcodec {
// Reads exactly `n` finite numbers, or reports through `ctx` and returns false.
bool ReadFloats(const nlohmann::json& j, float* out, size_t n, LoadContext& ctx);
}

template <>
struct FieldCodec<bool> : PlainCopy<bool> {
    static void Read(const nlohmann::json& j, bool& v, LoadContext& ctx) {
        // Only JSON true and false pass; 0 and 1 are refused. As in the other plain codecs, a
        // refused value leaves the field as it was.
        if (!j.is_boolean()) return ctx.Fail("expected true or false");
        v = j.get<bool>();
    }
};

template <>
struct FieldCodec<int> : PlainCopy<int> {
    static void Read(const nlohmann::json& j, int& v, LoadContext& ctx) {
        // The test is on how the number is written: 2 passes, 2.0 is a floating-point number in
        // JSON terms and fails.
        if (!j.is_number_integer()) return ctx.Fail("expected an integer");
        auto x = j.get<int64_t>();
        // Compared as 64 bits before narrowing, so 3000000000 is reported and not wrapped to a
        // negative int.
        if (x < std::numeric_limits<int>::min() || x > std::numeric_limits<int>::max())
            return ctx.Fail("integer out of range");
        v = static_cast<int>(x);
    }
};

template <>
struct FieldCodec<uint32_t> : PlainCopy<uint32_t> {
    static void Read(const nlohmann::json& j, uint32_t& v, LoadContext& ctx) {
        if (!j.is_number_integer()) return ctx.Fail("expected an integer");
        auto x = j.get<int64_t>();
        // 4294967295 is the largest value accepted; 4294967296 and -1 are refused.
        if (x < 0 || x > static_cast<int64_t>(std::numeric_limits<uint32_t>::max()))
            return ctx.Fail("integer out of range");
        v = static_cast<uint32_t>(x);
    }
};

template <>
struct FieldCodec<float> : PlainCopy<float> {
    // Reads straight into the field, which is written only after the number has passed its checks.
    static void Read(const nlohmann::json& j, float& v, LoadContext& ctx) { fieldcodec::ReadFloats(j, &v, 1, ctx); }
};

template <>
struct FieldCodec<std::string> : PlainCopy<std::string> {
    static void Read(const nlohmann::json& j, std::string& v, LoadContext& ctx) {
        if (!j.is_string()) return ctx.Fail("expected a string");
        v = j.get<std::string>();
    }
};

template <>
struct FieldCodec<Vector2> : PlainCopy<Vector2> {
    static void Read(const nlohmann::json& j, Vector2& v, LoadContext& ctx) {
        float f[2];
        // The temporary array keeps `v` whole: if the second number is bad, the first doesn't
        // reach the field.
        if (fieldcodec::ReadFloats(j, f, 2, ctx)) v = Vector2(f[0], f[1]);
    }
};

template <>
struct FieldCodec<Vector3> : PlainCopy<Vector3> {
    static void Read(const nlohmann::json& j, Vector3& v, LoadContext& ctx) {
        float f[3];
        if (fieldcodec::ReadFloats(j, f, 3, ctx)) v = Vector3(f[0], f[1], f[2]);
    }
};

// Rotations are written as Euler angles in degrees, as a map maker thinks of them.
template <>
struct FieldCodec<Quaternion> : PlainCopy<Quaternion> {
    static void Read(const nlohmann::json& j, Quaternion& v, LoadContext& ctx) {
        float f[3];
        if (fieldcodec::ReadFloats(j, f, 3, ctx)) v = Quaternion::Euler(f[0], f[1], f[2]);
    }
};

// "#RRGGBB", "#RRGGBBAA" or [r, g, b, a] in 0..1.
template <>
struct FieldCodec<Color> : PlainCopy<Color> {
    static void Read(const nlohmann::json& j, Color& v, LoadContext& ctx) {
        if (j.is_string()) {
            auto c = Color::FromHex(j.get<std::string>());
            if (!c) return ctx.Fail("expected a colour like \"#RRGGBB\"");
            v = *c;
            return;
        }
        float f[4] = {0, 0, 0, 1};
        // Three numbers get alpha 1, so [1, 0.5, 0] is opaque. Anything else goes to the
        // four-number read, which also supplies the error for a wrong length or type.
        if (j.is_array() && j.size() == 3) {
            if (fieldcodec::ReadFloats(j, f, 3, ctx)) v = Color(f[0], f[1], f[2], 1);
            return;
        }
        if (fieldcodec::ReadFloats(j, f, 4, ctx)) v = Color(f[0], f[1], f[2], f[3]);
    }
};

template <class E>
struct FieldCodec<E, std::enable_if_t<std::is_enum_v<E>>> : PlainCopy<E> {
    static void Read(const nlohmann::json& j, E& v, LoadContext& ctx) {
        // Enumerations are written as their numbers; a name in quotes is refused.
        if (!j.is_number_integer()) return ctx.Fail("expected an integer for an enumeration");
        v = static_cast<E>(j.get<int64_t>());
    }
};

// Reads and copies element by element through the codec of T, so lists of references, assets or
// further lists work with the rules of their elements.
template <class T>
struct FieldCodec<std::vector<T>> {
    static constexpr size_t kMaxElements = 1 << 20;
    static void Read(const nlohmann::json& j, std::vector<T>& v, LoadContext& ctx) {
        if (!j.is_array()) return ctx.Fail("expected a list");
        // Tested before resizing, so an oversized list allocates nothing here. The limit is
        // 1048576 elements, that number included.
        if (j.size() > kMaxElements) return ctx.Fail("list too long");
        // Cleared first so that resize makes fresh elements; one whose read fails then holds its
        // default, not an older value.
        v.clear();
        v.resize(j.size());  // sized once: deferred references hold element addresses
        // Errors name the element: in field "points" the third is "points[2]", and in a nested
        // list "points[2][0]". The plain name is put back after the loop for whoever reads next.
        std::string field = ctx.field;
        for (size_t i = 0; i < j.size(); ++i) {
            ctx.field = field + "[" + std::to_string(i) + "]";
            FieldCodec<T>::Read(j[i], v[i], ctx);
        }
        ctx.field = field;
    }
    static void Copy(std::vector<T>& dst, const std::vector<T>& src, const CopyContext& copy) {
        dst.clear();
        dst.resize(src.size());
        // Goes through the element codec instead of assigning the vector, because references have
        // to be remapped one by one.
        for (size_t i = 0; i < src.size(); ++i) FieldCodec<T>::Copy(dst[i], src[i], copy);
    }
};

namespace fieldcodec {
// {"ref": "idOrPath"} names an object of the same file; for component types its first component of that type.
SceneObject* ResolveObjectRef(const nlohmann::json& j, LoadContext& ctx, std::string& error);
// Text for error messages: strings in single quotes, other values as JSON.
std::string Describe(const nlohmann::json& j);
}  // namespace fieldcodec

// Read in two steps: the shape is checked at once, but the target is looked up in RunFixups, since
// it may come later in the file than the reference.
template <class T>
struct FieldCodec<Ref<T>> {
    static void Read(const nlohmann::json& j, Ref<T>& v, LoadContext& ctx) {
        if (j.is_null()) {
            v = nullptr;
            return;
        }
        if (!j.is_object() || !j.contains("ref") || !j["ref"].is_string())
            return ctx.Fail("expected a reference like {\"ref\": \"objectId\"}");
        // Copied now because the context will have moved on to other objects by the time the fixup
        // runs; the fixup puts them back so its errors name the right place.
        std::string object = ctx.object, field = ctx.field;
        // Holds the address of `v`, so the component or list that contains it must neither move
        // nor be destroyed before RunFixups. The JSON is captured by value and may go away
        // earlier.
        ctx.Defer([&v, j, object, field](LoadContext& c) {
            c.object = object;
            c.field = field;
            std::string error;
            SceneObject* target = fieldcodec::ResolveObjectRef(j, c, error);
            if (!target) return c.Fail(error);
            if constexpr (std::is_same_v<T, SceneObject>) {
                v = target;
            } else {
                T* comp = target->template GetComponent<T>();
                if (!comp) return c.Fail("object " + fieldcodec::Describe(j["ref"]) + " has no component of the wanted type");
                v = comp;
            }
        });
    }
    // A reference to an object inside the cloned hierarchy becomes its copy, while one to an
    // object outside keeps the original. Remap can tell only if the map is filled before fields
    // are copied.
    static void Copy(Ref<T>& dst, const Ref<T>& src, const CopyContext& copy) { dst = copy.Remap(src.get()); }
};

// Assets are named by their content-relative path: "Effects/Fire".
template <class T>
struct FieldCodec<std::shared_ptr<T>, std::enable_if_t<std::is_base_of_v<Asset, T>>> {
    // Loaded at once, not deferred, since an asset doesn't depend on the objects of the file.
    // Fields of one type naming the same path share one object through the cache of Assets.
    static void Read(const nlohmann::json& j, std::shared_ptr<T>& v, LoadContext& ctx) {
        if (j.is_null()) {
            v = nullptr;
            return;
        }
        if (!j.is_string()) return ctx.Fail("expected an asset path");
        std::string error;
        // Assigned before the test, so a failed load leaves the field null and drops what it held.
        v = Assets::Load<T>(j.get<std::string>(), &error);
        if (!v) ctx.Fail("asset '" + j.get<std::string>() + "' could not be loaded: " + error);
    }
    // The clone shares the asset with its original.
    static void Copy(std::shared_ptr<T>& dst, const std::shared_ptr<T>& src, const CopyContext&) { dst = src; }
};
