/*
 * Splits an address into host and port: brackets mark where an IPv6 host ends, and outside them a
 * port is read only when the text holds exactly one colon.
 */
#include "platform/core/HostPort.h"

#include <charconv>

bool HostPort::Split(const std::string& text, std::string& host, uint16_t& port, uint16_t defaultPort) {
    // Set before any return, so a failed call leaves the default here; host may already have been
    // overwritten by then.
    port = defaultPort;
    std::string portText;
    if (!text.empty() && text.front() == '[') {
        size_t close = text.find(']');
        if (close == std::string::npos) return false;
        host = text.substr(1, close - 1);
        if (close + 1 < text.size()) {
            if (text[close + 1] != ':') return false;
            portText = text.substr(close + 2);
            if (portText.empty()) return false;
        }
    } else {
        size_t colon = text.rfind(':');
        if (colon != std::string::npos && text.find(':') == colon) {
            host = text.substr(0, colon);
            portText = text.substr(colon + 1);
            if (portText.empty()) return false;
        } else {
            host = text;  // a bare IPv6 address has several colons and no port
        }
    }
    if (host.empty()) return false;
    if (!portText.empty()) {
        unsigned value = 0;
        auto [p, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), value);
        // from_chars stops at the first character that is no digit, so the end check rejects
        // "80x"; "0" and "65536" fail on range.
        if (ec != std::errc() || p != portText.data() + portText.size() || value == 0 || value > 65535) return false;
        port = static_cast<uint16_t>(value);
    }
    return true;
}
