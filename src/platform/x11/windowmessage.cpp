/*
 * Packs a window message into five 32-bit words and unpacks it again. The top two bits of word 0
 * hold the kind and the lower 30 the serial, word 1 holds the number, and the kind decides what
 * words 2 to 4 mean. The decoder refuses a message whose unused fields are not zero, so the
 * encoder has to clear them.
 */
#include "platform/x11/windowmessage.h"

#include <cstring>

namespace Platform {

namespace {

quint32 wordAt(const char* data, int index)
{
    quint32 value = 0;
    // Copied bytewise because `data` need not be aligned for a quint32; `index` must be 0 to 4.
    std::memcpy(&value, data + 4 * index, sizeof value);
    return value;
}

} // namespace

std::array<char, kWindowMessageSize> encodeWindowMessage(const WindowMessage& message)
{
    quint32 words[5] = {};
    const auto kind = static_cast<quint32>(message.kind) & 3u;
    words[0] = kind << 30;
    // A Send with serial 5 gives 0x40000005. The mask keeps a serial that is too large from
    // spilling into the kind bits.
    if (message.kind != WindowMessage::Kind::Post)
        words[0] |= message.serial & WindowMessage::kMaxSerial;
    words[1] = message.number;
    switch (message.kind) {
    case WindowMessage::Kind::Post:
        words[2] = message.param1;
        words[3] = message.param2;
        break;
    case WindowMessage::Kind::Send:
        words[2] = message.param1;
        words[3] = message.param2;
        words[4] = message.replyTo;
        break;
    case WindowMessage::Kind::Reply:
        // The cast keeps the bits: -1 travels as 0xffffffff and is -1 again after decoding.
        words[4] = static_cast<quint32>(message.result);
        break;
    }
    std::array<char, kWindowMessageSize> bytes{};
    std::memcpy(bytes.data(), words, bytes.size());
    return bytes;
}

std::optional<WindowMessage> decodeWindowMessage(const char* data, std::size_t size)
{
    if (!data || size != kWindowMessageSize)
        return std::nullopt;
    WindowMessage message;
    const quint32 head = wordAt(data, 0);
    message.serial = head & WindowMessage::kMaxSerial;
    message.number = wordAt(data, 1);
    const quint32 w2 = wordAt(data, 2);
    const quint32 w3 = wordAt(data, 3);
    const quint32 w4 = wordAt(data, 4);
    switch (head >> 30) {
    case 0:
        // Nothing answers a posted message, so it carries no serial and no reply window.
        if (message.serial != 0 || w4 != 0)
            return std::nullopt;
        message.kind = WindowMessage::Kind::Post;
        message.param1 = w2;
        message.param2 = w3;
        return message;
    case 1:
        // A Send must name a window for its answer; the encoder does not check this, so the sender
        // has to fill in replyTo.
        if (w4 == 0)
            return std::nullopt;
        message.kind = WindowMessage::Kind::Send;
        message.param1 = w2;
        message.param2 = w3;
        message.replyTo = w4;
        return message;
    case 2:
        if (w2 != 0 || w3 != 0)
            return std::nullopt;
        message.kind = WindowMessage::Kind::Reply;
        message.result = static_cast<qint32>(w4);
        return message;
    // Two bits can also hold 3, which is no kind.
    default:
        return std::nullopt;
    }
}

} // namespace Platform
