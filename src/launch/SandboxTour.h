// Plays the sandbox by itself, as a player would try it first: spawns a car from the spawn menu, drives it
// (or the map's car) through the wooden wall it faces, builds a row of blocks with the building hammer and shoots them, spawns a
// crate and takes it and the car back with undo; then prints what happened and quits (code 1 if a step failed).
#pragma once

#include <string>

#include "platform/core/Vector3.h"
#include "platform/input/KeyCode.h"
#include "platform/scene/Behaviour.h"
#include "platform/scene/Coroutine.h"

class SceneObject;
struct SpawnMenuItem;

class SandboxTour final : public Behaviour {
public:
    // The next map scene that loads gets a tour.
    static void Arm();

    bool carSpawned = false;
    long long platesRammed = 0;   // plates deleted while the car drove at the wall
    bool carThrough = false;      // the car came out on the far side
    int blocksPlaced = 0;
    long long platesShot = 0;
    bool crateUndone = false, carUndone = false;

    std::string Summary() const;

protected:
    void Start() override;

private:
    Coroutine Tour();
    Coroutine DriveAt(SceneObject* car, Vector3 target);
    bool Spawn(const std::string& item);
    void Finish();
};
