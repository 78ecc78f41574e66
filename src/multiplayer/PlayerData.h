// One player of a network game: the element of the replicated player list, with its wire form beside it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/net/BufferSerializer.h"

struct PlayerData {
    std::string Name;
    uint64_t Id = 1;     // the empty record read off the wire starts at 1, never at the server's 0
    std::string estr;    // highlight flag: "1" highlights the name in the lobby
    bool Ready = false;  // set by the ready check; travels with the record in the replicated player list

    PlayerData() = default;
    PlayerData(std::string name, uint64_t id, std::string flag) : Name(std::move(name)), Id(id), estr(std::move(flag)) {}

    // Name, Id, estr, Ready in this order, both directions.
    void NetworkSerialize(BufferSerializer& s) {
        s.SerializeValue(Name);
        s.SerializeValue(Id);
        s.SerializeValue(estr);
        s.SerializeValue(Ready);
    }
    // No comparison by content: two records are the same only by identity.
};
