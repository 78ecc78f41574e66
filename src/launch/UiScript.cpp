/*
 * Turns a text script into steps and carries them out one after another against the live
 * interface. Parse checks verbs and times up front; Play gives the steps to a component on an
 * object kept across scenes, whose Start launches Run. Run does the waiting itself, polling Ready
 * once per frame against a deadline, and passes the other steps except sleep to Act. Both look
 * objects up afresh through Resolve, so they keep no pointer into an interface that may be rebuilt
 * between frames. The first failed step requests exit and ends the run.
 */
#include "launch/UiScript.h"

#include <charconv>
#include <cstdlib>
#include <sstream>

#include "platform/app/SystemServices.h"
#include "platform/core/Log.h"
#include "platform/render/Screenshot.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Scene.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/Time.h"
#include "platform/scene/Transform.h"
#include "platform/ui/Button.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"
#include "platform/ui/Toggle.h"

namespace {
constexpr double kDefaultWait = 30;
constexpr double kSceneWait = 60;

bool ParseSeconds(const std::string& s, double& out) {
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    // The whole string must be a number: "2.5" passes, "2s" does not. The range test also turns
    // away infinity and NaN, which strtod accepts.
    return !s.empty() && end && *end == '\0' && out >= 0 && out < 1e6;
}

// One step of a path: "Name", or "Name[N]" for the N-th child of that name (1 is the first).
Transform* Child(const Transform& parent, const std::string& part) {
    std::string name = part;
    int wanted = 1;
    // Only a well-formed index of 1 or more is split off. In "Row[0]" or "Row[x]" the brackets
    // stay part of the name, and the first child with that literal name is sought.
    if (size_t open = part.rfind('['); open != std::string::npos && open > 0 && part.back() == ']') {
        int n = 0;
        auto [end, ec] = std::from_chars(part.data() + open + 1, part.data() + part.size() - 1, n);
        if (ec == std::errc() && end == part.data() + part.size() - 1 && n >= 1) {
            name = part.substr(0, open);
            wanted = n;
        }
    }
    // The countdown moves only on a living child with the right name: for "Row[2]" the first Row
    // lowers `wanted` to 1 and the second lowers it to 0 and is returned.
    for (Transform* c : parent.Children())
        if (c->IsAlive() && c->gameObject()->name == name && --wanted == 0) return c;
    return nullptr;
}

// Descends one path part at a time and gives null as soon as a part has no match; it does not go
// back to try a sibling of the same name.
Transform* FindUnder(Transform* at, const std::string& path) {
    for (size_t start = 0; at && start <= path.size();) {
        size_t slash = path.find('/', start);
        at = Child(*at, path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return at;
}

std::string Describe(const UiScript::Step& s) {
    return "line " + std::to_string(s.line) + ": " + s.verb + (s.path.empty() ? "" : " " + s.path) +
           (s.text.empty() ? "" : " " + s.text);
}
}  // namespace

bool UiScript::Parse(const std::string& source, std::vector<Step>& out, std::string& error) {
    std::istringstream in(source);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Blank and comment lines are counted too, so the numbers in messages match the script
        // file.
        ++number;
        // This cuts at any '#', even inside a value, so neither a path nor a text can contain one.
        if (size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        Step s;
        s.line = number;
        if (!(words >> s.verb)) continue;
        // The two flags decide how the rest of the line is read. "wait" has both because its
        // number of seconds is optional.
        const bool takesPath = s.verb == "click" || s.verb == "type" || s.verb == "submit" || s.verb == "wait" ||
                               s.verb == "wait-text";
        const bool takesText = s.verb == "type" || s.verb == "wait-text" || s.verb == "wait-scene" ||
                               s.verb == "sleep" || s.verb == "shot" || s.verb == "quit" || s.verb == "wait";
        if (!takesPath && !takesText) {
            error = "line " + std::to_string(number) + ": unknown step '" + s.verb + "'";
            return false;
        }
        if (takesPath && !(words >> s.path)) {
            error = "line " + std::to_string(number) + ": " + s.verb + " needs an object path";
            return false;
        }
        // The path ends at the first space, while the text is the rest of the line with its inner
        // spaces: "type Menu/Name Ann Lee" gives the path "Menu/Name" and the text "Ann Lee". The
        // trimming also drops the carriage return of Windows line endings.
        std::getline(words >> std::ws, s.text);
        while (!s.text.empty() && (s.text.back() == ' ' || s.text.back() == '\r')) s.text.pop_back();
        double seconds = 0;
        const bool needsText = s.verb == "wait-text" || s.verb == "wait-scene" || s.verb == "sleep" || s.verb == "shot";
        if (needsText && s.text.empty()) {
            error = "line " + std::to_string(number) + ": " + s.verb + " needs a value";
            return false;
        }
        // Times are checked here so that Run can convert them again without testing the result.
        if ((s.verb == "sleep" || (s.verb == "wait" && !s.text.empty())) && !ParseSeconds(s.text, seconds)) {
            error = "line " + std::to_string(number) + ": '" + s.text + "' is not a number of seconds";
            return false;
        }
        // Steps are added as they are read, so after an error `out` still holds those before the
        // bad line.
        out.push_back(std::move(s));
    }
    return true;
}

void UiScript::Play(std::vector<Step> steps) {
    SceneObject* go = CreateObject("UiScript");
    DontDestroyOnLoad(go);
    go->AddComponent<UiScript>()->steps = std::move(steps);
}

SceneObject* UiScript::Resolve(const std::string& path) {
    Engine* e = Engine::current();
    if (!e) return nullptr;
    const size_t slash = path.find('/');
    const std::string root = path.substr(0, slash);
    const std::string rest = slash == std::string::npos ? std::string() : path.substr(slash + 1);
    // Several roots may share a name (a template made twice); the first one holding the path wins.
    for (Scene* scene : {&e->Scenes().GetActiveScene(), &e->PersistentScene()})
        for (SceneObject* o : scene->GetRootGameObjects()) {
            if (o->name != root) continue;
            Transform* found = rest.empty() ? o->transform() : FindUnder(o->transform(), rest);
            // A match that is hidden does not end the search; a later root of the same name, or
            // one in the persistent scene, may still have the path shown.
            if (found && found->gameObject()->activeInHierarchy()) return found->gameObject();
        }
    return nullptr;
}

void UiScript::Start() { StartCoroutine(Run()); }

void UiScript::Fail(const Step& s, const std::string& why) {
    Log::Error("Script " + Describe(s) + ": " + why);
    SystemServices::Quit(kFailedExitCode);
}

// A single test without waiting, repeated by Run. For "wait-text", part of a text is enough:
// "Play" is found in "Players: 4".
bool UiScript::Ready(const Step& s) const {
    if (s.verb == "wait-scene") return Engine::current()->Scenes().GetActiveScene().name == s.text;
    SceneObject* o = Resolve(s.path);
    if (!o) return false;
    if (s.verb != "wait-text") return true;
    for (Text* t : o->GetComponentsInChildren<Text>(false))
        if (t->text.find(s.text) != std::string::npos) return true;
    return false;
}

// Returns false only after Fail has been called, which tells Run to stop. A screenshot that cannot
// be saved is just a warning, and the script goes on.
bool UiScript::Act(const Step& s) {
    if (s.verb == "shot") {
        if (!Screenshot::Save(s.text)) Log::Warning("Script " + Describe(s) + ": no screenshot (no window?)");
        return true;
    }
    if (s.verb == "quit") {
        int code = 0;
        // Text that is not a number leaves the exit code at 0.
        if (!s.text.empty()) std::from_chars(s.text.data(), s.text.data() + s.text.size(), code);
        SystemServices::Quit(code);
        return true;
    }
    SceneObject* o = Resolve(s.path);
    if (!o) {
        Fail(s, "nothing shown at " + s.path);
        return false;
    }
    if (s.verb == "click") {
        // An object with both components is treated as a button.
        if (Button* b = o->GetComponent<Button>()) b->OnPointerClick(PointerEventData{});
        else if (Toggle* t = o->GetComponent<Toggle>()) t->OnPointerClick(PointerEventData{});
        else {
            Fail(s, "no button or toggle at " + s.path);
            return false;
        }
        return true;
    }
    // Only "type" and "submit" get this far, and both need an input field.
    InputField* f = o->GetComponent<InputField>();
    if (!f) {
        Fail(s, "no input field at " + s.path);
        return false;
    }
    if (s.verb == "type") {
        f->ActivateInputField();
        f->SetText(s.text);
        f->DeactivateInputField();
    } else {
        f->ActivateInputField();
        f->Submit();
    }
    return true;
}

Coroutine UiScript::Run() {
    // The loop holds references into `steps` across suspensions, so the vector must not change
    // while the script plays.
    for (const Step& s : steps) {
        // What is typed into a password field stays out of the log.
        Step shown = s;
        if (s.verb == "type")
            if (SceneObject* o = Resolve(s.path))
                if (InputField* f = o->GetComponent<InputField>(); f && f->contentType == InputContentType::Password)
                    shown.text = "***";
        Log::Info("Script " + Describe(shown));
        if (s.verb == "sleep") {
            double seconds = 0;
            ParseSeconds(s.text, seconds);
            co_await WaitForSecondsRealtime(static_cast<float>(seconds));
            continue;
        }
        if (s.verb == "wait" || s.verb == "wait-text" || s.verb == "wait-scene") {
            double limit = s.verb == "wait-scene" ? kSceneWait : kDefaultWait;
            // A time given in the script replaces the default limit.
            if (s.verb == "wait" && !s.text.empty()) ParseSeconds(s.text, limit);
            const double until = Time::realtimeSinceStartupAsDouble + limit;
            // The condition is tested before the clock, so a step that is already fulfilled passes
            // at once, even with a limit of 0.
            while (!Ready(s)) {
                if (Time::realtimeSinceStartupAsDouble > until) {
                    Fail(s, "timed out");
                    co_return;
                }
                co_await NextFrame();
            }
            continue;
        }
        if (s.verb == "shot") {
            // The last rendered frame must be one drawn after the previous step.
            co_await NextFrame();
            co_await NextFrame();
        }
        if (!Act(s)) co_return;
        co_await NextFrame();  // the press takes effect before the next step looks
    }
    Log::Info("Script finished");
}
