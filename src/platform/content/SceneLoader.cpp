/*
 * Turns JSON documents into object hierarchies, either in a live scene or inside a Template. Both
 * entry points create a LoadContext and a factory, then let BuildObject recurse through the
 * entries, and the factory alone decides who owns the objects. Errors gather in the context
 * instead of stopping at the first one, so one load can report several. Fixups run only after an
 * error-free build, and any error then discards the result.
 */
#include "platform/content/SceneLoader.h"

#include <fstream>
#include <set>
#include <sstream>

#include "platform/content/ComponentRegistry.h"
#include "platform/content/Template.h"
#include "platform/core/Log.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Layers.h"

namespace {
// Keys an object entry may have; others are errors, so a misspelt "postion" is reported instead of
// silently ignored. "comment" is accepted but never read.
const std::set<std::string> kObjectKeys = {"name", "tag",   "layer",      "active",   "id",      "position",
                                           "rotation", "scale", "components", "children", "template", "comment"};

void LogErrors(const LoadContext& ctx) {
    size_t shown = 0;
    for (const auto& e : ctx.Errors()) {
        // Caps the log at 20 entries: with 25 errors, the 21st pass prints "5 more content errors"
        // and stops.
        if (++shown > 20) {
            Log::Error(ctx.file + ": " + std::to_string(ctx.Errors().size() - 20) + " more content errors");
            break;
        }
        Log::Error(e);
    }
}
}  // namespace

bool SceneLoader::ReadJson(const std::string& path, nlohmann::json& out, std::string& error, size_t maxBytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": file not found";
        return false;
    }
    // The size is taken by seeking to the end, so the limit is checked before memory is allocated.
    // A failed tellg gives -1 and leaves by the same exit as a file that is too large.
    in.seekg(0, std::ios::end);
    auto size = in.tellg();
    in.seekg(0);
    if (size < 0 || static_cast<size_t>(size) > maxBytes) {
        error = path + ": file too large";
        return false;
    }
    std::string text(static_cast<size_t>(size), '\0');
    in.read(text.data(), size);
    // The last argument turns exceptions off, so malformed text yields a discarded value that is
    // tested below.
    out = nlohmann::json::parse(text, nullptr, false);
    if (out.is_discarded()) {
        error = path + ": not valid JSON";
        return false;
    }
    return true;
}

// Touches only the parts present in the JSON and starts each from its current value, so an
// instance of a template keeps the template's position, rotation or scale where the entry doesn't
// mention it.
void SceneLoader::ReadTransform(const nlohmann::json& j, SceneObject* o, LoadContext& ctx) {
    Transform* t = o->transform();
    if (j.contains("position")) {
        ctx.field = "position";
        Vector3 v = t->localPosition();
        FieldCodec<Vector3>::Read(j["position"], v, ctx);
        t->SetLocalPosition(v);
    }
    if (j.contains("rotation")) {
        ctx.field = "rotation";
        Quaternion q = t->localRotation();
        FieldCodec<Quaternion>::Read(j["rotation"], q, ctx);
        t->SetLocalRotation(q);
    }
    if (j.contains("scale")) {
        ctx.field = "scale";
        Vector3 v = t->localScale();
        FieldCodec<Vector3>::Read(j["scale"], v, ctx);
        t->SetLocalScale(v);
    }
    ctx.field.clear();
}

// Fills the component completely before attaching it to the object. Without a known type nothing
// is created, whereas an unknown field is recorded and reading goes on, so later mistakes in the
// same component show up too.
void SceneLoader::ReadComponent(const nlohmann::json& j, SceneObject* o, LoadContext& ctx) {
    ctx.field.clear();
    if (!j.is_object() || !j.contains("type") || !j["type"].is_string())
        return ctx.Fail("a component needs a \"type\"");
    std::string type = j["type"].get<std::string>();
    const ComponentTypeInfo* info = ComponentRegistry::Instance().Find(type);
    if (!info) return ctx.Fail("unknown component type '" + type + "'");
    auto c = info->create();
    c->typeInfo = info;
    Component* raw = c.get();
    for (auto it = j.begin(); it != j.end(); ++it) {
        const std::string& key = it.key();
        if (key == "type" || key == "comment") continue;
        ctx.field = type + "." + key;
        if (key == "enabled") {
            bool enabled = true;
            FieldCodec<bool>::Read(it.value(), enabled, ctx);
            raw->SetEnabled(enabled);
            continue;
        }
        const FieldInfo* f = info->FindField(key);
        if (!f) {
            ctx.Fail("unknown field");
            continue;
        }
        f->read(*raw, it.value(), ctx);
    }
    ctx.field.clear();
    o->AddComponent(std::move(c));
}

// Creates the object, or clones it from a template, then applies the entry's keys on top and
// recurses into its children. Null means no object was made for this entry.
SceneObject* SceneLoader::BuildObject(const nlohmann::json& j, LoadContext& ctx, const ObjectCloner::Factory& factory,
                                      SceneObject* parent, int depth) {
    if (!j.is_object()) {
        ctx.Fail("an object entry must be a JSON object");
        return nullptr;
    }
    // Bounds the recursion. Roots enter at depth 0, so with kMaxDepth at 64 there can be 65 levels
    // and an entry at depth 65 is refused.
    if (depth > kMaxDepth) {
        ctx.Fail("objects nested too deeply");
        return nullptr;
    }
    // A missing or mistyped name falls back to "Object", so the errors that follow still have a
    // label; the wrong type itself is reported further down.
    std::string name = j.contains("name") && j["name"].is_string() ? j["name"].get<std::string>() : "Object";
    ctx.object = name;
    ctx.field.clear();
    for (auto it = j.begin(); it != j.end(); ++it)
        if (!kObjectKeys.count(it.key())) {
            ctx.field = it.key();
            ctx.Fail("unknown object key");
        }
    ctx.field.clear();
    if (j.contains("name") && !j["name"].is_string()) {
        ctx.field = "name";
        ctx.Fail("expected a string");
    }

    SceneObject* o = nullptr;
    if (j.contains("template")) {
        ctx.field = "template";
        std::shared_ptr<Template> tpl;
        FieldCodec<std::shared_ptr<Template>>::Read(j["template"], tpl, ctx);
        if (!tpl || !tpl->Root()) return nullptr;
        // Cloning goes through the same factory, so the copy ends up in the same scene or template
        // as a plain object would.
        o = ObjectCloner::Clone(*tpl->Root(), factory, parent);
        if (!o) return nullptr;
        // Renames only on request; otherwise the fallback "Object" would replace the template's
        // own name.
        if (j.contains("name")) o->name = name;
        ctx.field.clear();
    } else {
        o = factory(name, parent);
    }

    if (j.contains("tag")) {
        ctx.field = "tag";
        FieldCodec<std::string>::Read(j["tag"], o->tag, ctx);
    }
    if (j.contains("layer")) {
        ctx.field = "layer";
        const auto& l = j["layer"];
        // Accepts a layer name or an integer, and anything else becomes -1. So 7 is stored, while
        // 32 and 2.5 are both refused by the range check.
        int layer = l.is_string() ? Layers::NameToLayer(l.get<std::string>()) : (l.is_number_integer() ? l.get<int>() : -1);
        if (layer < 0 || layer > 31)
            ctx.Fail("unknown layer " + l.dump());
        else
            o->layer = layer;
    }
    if (j.contains("id")) {
        ctx.field = "id";
        if (!j["id"].is_string()) {
            ctx.Fail("expected a string");
        } else {
            std::string id = j["id"].get<std::string>();
            // Ids must be unique within one file. Each load has its own context, so ids inside a
            // referenced template don't clash with those of the scene using it.
            if (ctx.ids.count(id))
                ctx.Fail("id '" + id + "' is used twice");
            else
                ctx.ids[id] = o;
        }
    }
    ReadTransform(j, o, ctx);
    if (j.contains("components")) {
        if (!j["components"].is_array()) {
            ctx.field = "components";
            ctx.Fail("expected a list");
        } else {
            for (const auto& c : j["components"]) {
                ctx.object = name;
                ReadComponent(c, o, ctx);
            }
        }
    }
    if (j.contains("children")) {
        if (!j["children"].is_array()) {
            ctx.field = "children";
            ctx.Fail("expected a list");
        } else {
            // On a template instance these children are added to the ones already cloned, and the
            // components above likewise; nothing is matched by name or replaced.
            for (const auto& c : j["children"]) BuildObject(c, ctx, factory, o, depth + 1);
        }
    }
    // Building the children has overwritten the context's object name, so it is put back before
    // errors about "active" can be recorded.
    ctx.object = name;
    ctx.field.clear();
    // Without this key a template instance keeps the flag that Clone copied.
    if (j.contains("active")) {
        ctx.field = "active";
        bool active = true;
        FieldCodec<bool>::Read(j["active"], active, ctx);
        o->activeFlag = active;
        ctx.field.clear();
    }
    return o;
}

bool SceneLoader::LoadScene(const std::string& path, Engine& engine, Scene& scene) {
    nlohmann::json doc;
    std::string error;
    if (!ReadJson(path, doc, error)) {
        Log::Error(error);
        return false;
    }
    return LoadSceneFromJson(doc, path, engine, scene);
}

bool SceneLoader::LoadSceneFromJson(const nlohmann::json& doc, const std::string& path, Engine& engine, Scene& scene) {
    LoadContext ctx(path);
    if (!doc.is_object() || !doc.contains("objects") || !doc["objects"].is_array()) {
        ctx.Fail("a scene is an object with an \"objects\" list");
        LogErrors(ctx);
        return false;
    }
    if (doc.contains("clearColor")) {
        ctx.field = "clearColor";
        FieldCodec<Color>::Read(doc["clearColor"], scene.clearColor, ctx);
        ctx.field.clear();
    }
    auto factory = ObjectCloner::SceneFactory(engine, &scene);
    for (const auto& o : doc["objects"])
        if (auto* built = BuildObject(o, ctx, factory, nullptr, 0)) ctx.roots.push_back(built);
    // Fixups wait until the whole file is built and its ids are collected. The second check also
    // catches errors recorded while they run.
    if (!ctx.Failed()) ctx.RunFixups();
    if (ctx.Failed()) {
        LogErrors(ctx);
        // Destroys every root in the scene, including any that were there before this call. The
        // loop walks a copy of the list, so removing roots cannot disturb it.
        auto roots = scene.GetRootGameObjects();
        for (auto* r : roots) engine.DestroyImmediate(r);
        return false;
    }
    return true;
}

std::shared_ptr<Template> SceneLoader::LoadTemplate(const std::string& path, std::string& error) {
    nlohmann::json doc;
    if (!ReadJson(path, doc, error)) return nullptr;
    return LoadTemplateFromJson(doc, path, error);
}

std::shared_ptr<Template> SceneLoader::LoadTemplateFromJson(const nlohmann::json& doc, const std::string& path,
                                                            std::string& error) {
    auto tpl = std::make_shared<Template>();
    LoadContext ctx(path);
    Template* raw = tpl.get();
    ObjectCloner::Factory factory = [raw](const std::string& name, SceneObject* parent) {
        // Objects are held by unique_ptr, so the pointers handed out stay valid when the vector
        // grows. Parents are created before children, which puts the root first, where
        // Template::Root() looks for it.
        raw->objects.push_back(std::make_unique<SceneObject>(name));
        SceneObject* o = raw->objects.back().get();
        ObjectCloner::MarkPrototype(o);
        if (parent) ObjectCloner::Link(o, parent);
        return o;
    };
    if (SceneObject* root = BuildObject(doc, ctx, factory, nullptr, 0)) ctx.roots.push_back(root);
    if (!ctx.Failed()) ctx.RunFixups();
    if (ctx.Failed()) {
        LogErrors(ctx);
        // The caller receives just the first error; the log has the others, up to its cap. The
        // half-built objects go away with tpl.
        error = ctx.Errors().front();
        return nullptr;
    }
    return tpl;
}
