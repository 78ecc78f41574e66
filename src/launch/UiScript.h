// Plays a file of interface steps against the running game (press a button, type into a field, wait for a
// screen or a text, take a screenshot), so that whole menu flows can be run and checked from outside.
//
// One step per line; "#" starts a comment. PATH is an object path from a root object, "Root/Child/Child";
// "Child[2]" is the second child of that name (rows of a list).
//   click PATH              press the button or flip the toggle at PATH (it must be shown)
//   type PATH TEXT          put TEXT into the input field at PATH and end its editing
//   submit PATH             press Return in the input field at PATH
//   wait PATH [SECONDS]     until PATH is shown (default 30 s)
//   wait-text PATH TEXT     until a text at or under PATH contains TEXT (30 s)
//   wait-scene NAME         until the active scene is NAME (60 s)
//   sleep SECONDS
//   shot FILE               a screenshot (windowed runs only)
//   quit [CODE]
// A wait that runs out logs which step failed and quits with code 3.
#pragma once

#include <string>
#include <vector>

#include "platform/scene/Behaviour.h"
#include "platform/scene/Coroutine.h"

class SceneObject;

class UiScript final : public Behaviour {
public:
    static constexpr int kFailedExitCode = 3;

    struct Step {
        int line = 0;
        std::string verb;
        std::string path;
        std::string text;
    };
    // Reads the steps; false (with the reason) when the file is missing or a line is not a step.
    static bool Parse(const std::string& source, std::vector<Step>& out, std::string& error);
    // Starts playing `steps` on a new object kept across scenes.
    static void Play(std::vector<Step> steps);
    // The shown object at PATH; null when there is none.
    static SceneObject* Resolve(const std::string& path);

    std::vector<Step> steps;

protected:
    void Start() override;

private:
    Coroutine Run();
    bool Act(const Step& s);
    bool Ready(const Step& s) const;
    void Fail(const Step& s, const std::string& why);
};
