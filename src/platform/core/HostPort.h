// "host", "host:port" and "[v6]:port" as players and command lines write addresses.
#pragma once

#include <cstdint>
#include <string>

class HostPort {
public:
    // False for an empty host or a port outside 1..65535; `port` is `defaultPort` when the text names none.
    static bool Split(const std::string& text, std::string& host, uint16_t& port, uint16_t defaultPort);
};
