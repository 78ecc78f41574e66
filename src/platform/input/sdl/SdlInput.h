// Translates SDL events into the input service's queue (the only input code that sees SDL).
#pragma once

class InputService;

class SdlInput {
public:
    // `event` is an SDL_Event*. Window coordinates are scaled to drawable pixels and flipped to a bottom-left origin.
    static void Feed(const void* event, InputService& input, void* sdlWindow);
};
