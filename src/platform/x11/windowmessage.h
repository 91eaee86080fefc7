#pragma once

#include "platform/windowid.h"

#include <array>
#include <cstddef>
#include <optional>

namespace Platform {

// One window message as it travels in the 20 data bytes of an X11 client message.
struct WindowMessage
{
    enum class Kind : quint8
    {
        Post = 0,  // nobody waits for it
        Send = 1,  // the sender waits for a Reply with the same serial
        Reply = 2, // the answer to a Send
    };

    Kind kind = Kind::Post;
    quint32 serial = 0; // Send and Reply; at most kMaxSerial
    quint32 number = 0;
    quint32 param1 = 0;   // Post and Send
    quint32 param2 = 0;   // Post and Send
    WindowId replyTo = 0; // Send: where the answer goes; never 0
    qint32 result = 0;    // Reply

    static constexpr quint32 kMaxSerial = (1u << 30) - 1;

    bool operator==(const WindowMessage&) const = default;
};

inline constexpr std::size_t kWindowMessageSize = 20;

// The data bytes of `message` in the byte order of format-32 client messages (the host's).
// Fields that do not belong to the message's kind are written as 0.
std::array<char, kWindowMessageSize> encodeWindowMessage(const WindowMessage& message);

// Takes any bytes: nullopt unless they are exactly one well-formed message.
std::optional<WindowMessage> decodeWindowMessage(const char* data, std::size_t size);

} // namespace Platform
