// One button of the spawn menu's grid: its picture (first child), its translated name (second child) and the
// press that places its item.
#pragma once

#include "platform/scene/Behaviour.h"
#include "sandbox/SpawnMenuItemsData.h"

class SpawnMenuItemButton final : public Behaviour {
public:
    void SetItem(const SpawnMenuItem& itm);
    void OnClicked();
    const SpawnMenuItem& Item() const { return item; }

private:
    SpawnMenuItem item;
};
