// Named operations of component types that UI events in content can call ("UiButtons", "ShootDown").
#pragma once

#include <functional>
#include <string>
#include <type_traits>

#include "platform/scene/Component.h"

class UiActions {
public:
    // The argument is the call's text as written in the content; typed overloads below convert it.
    using Action = std::function<void(Component&, const std::string& argument)>;

    static void Register(const std::string& componentType, const std::string& method, Action action);
    static const Action* Find(const std::string& componentType, const std::string& method);

    // Registration, once per operation in the game's source file:
    //   static const bool r = UiActions::Define<UiButtons>("UiButtons", "ShootDown", &UiButtons::ShootDown);
    template <class T>
    static bool Define(const std::string& type, const std::string& method, void (T::*fn)()) {
        Register(type, method, [fn](Component& c, const std::string&) { (static_cast<T&>(c).*fn)(); });
        return true;
    }
    template <class T>
    static bool Define(const std::string& type, const std::string& method, void (T::*fn)(const std::string&)) {
        Register(type, method, [fn](Component& c, const std::string& a) { (static_cast<T&>(c).*fn)(a); });
        return true;
    }
    template <class T>
    static bool Define(const std::string& type, const std::string& method, void (T::*fn)(int)) {
        Register(type, method, [fn](Component& c, const std::string& a) { (static_cast<T&>(c).*fn)(ToInt(a)); });
        return true;
    }
    template <class T>
    static bool Define(const std::string& type, const std::string& method, void (T::*fn)(bool)) {
        Register(type, method, [fn](Component& c, const std::string& a) { (static_cast<T&>(c).*fn)(a == "true" || a == "1"); });
        return true;
    }
    template <class T>
    static bool Define(const std::string& type, const std::string& method, void (T::*fn)(float)) {
        Register(type, method, [fn](Component& c, const std::string& a) { (static_cast<T&>(c).*fn)(ToFloat(a)); });
        return true;
    }

private:
    static int ToInt(const std::string& s);
    static float ToFloat(const std::string& s);
};
