#include "modes/AiWall.h"

thread_local std::vector<Ref<AiWall>> AiWall::walls;

void AiWall::UpdateWallsAtPoints() {
    for (auto& w : walls)
        if (w) w->UpdateWall();
}
