// One row of the settings screen as plain data: its kind, label, preference key, options and default.
#pragma once

#include <string>
#include <vector>

enum class SettingKind { Label, CheckBox, List };

struct SettingRow {
    SettingKind kind = SettingKind::Label;
    std::string label;                 // shown through the localisation lookup
    std::string key;                   // preference key; empty for a label
    std::vector<std::string> options;  // list rows: option texts in index order
    int defaultOption = 0;             // check box 0/1, list index
    // List indices past the offered options that a store may still hold on purpose ("bodyDespawn" 4).
    int hiddenOptions = 0;
    bool developmentOnly = false;      // only present when the game runs with --dev

    // Highest list index a stored value may have before it counts as damaged.
    int MaxStoredIndex() const { return static_cast<int>(options.size()) - 1 + hiddenOptions; }
};
