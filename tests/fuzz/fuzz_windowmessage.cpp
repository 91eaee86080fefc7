// The window protocol's messages as they arrive in a client message's data bytes.
#include "platform/x11/windowmessage.h"

#include "fuzzsupport.h"

#include <fuzzer/FuzzedDataProvider.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto* bytes = reinterpret_cast<const char*>(data);
    const std::optional<Platform::WindowMessage> message =
        Platform::decodeWindowMessage(bytes, size);
    if (message) {
        // The wire form has one spelling per message: what was read is written the same way.
        FUZZ_CHECK(size == Platform::kWindowMessageSize);
        const auto again = Platform::encodeWindowMessage(*message);
        FUZZ_CHECK(std::memcmp(again.data(), bytes, again.size()) == 0);
        FUZZ_CHECK(message->serial <= Platform::WindowMessage::kMaxSerial);
        if (message->kind == Platform::WindowMessage::Kind::Send)
            FUZZ_CHECK(message->replyTo != 0);
    }

    // The other way: every message the client can make survives the trip.
    FuzzedDataProvider in(data, size);
    Platform::WindowMessage made;
    made.kind = static_cast<Platform::WindowMessage::Kind>(in.ConsumeIntegralInRange(0, 2));
    made.number = in.ConsumeIntegral<quint32>();
    if (made.kind == Platform::WindowMessage::Kind::Reply) {
        made.serial = in.ConsumeIntegralInRange<quint32>(0, Platform::WindowMessage::kMaxSerial);
        made.result = in.ConsumeIntegral<qint32>();
    } else {
        made.param1 = in.ConsumeIntegral<quint32>();
        made.param2 = in.ConsumeIntegral<quint32>();
        if (made.kind == Platform::WindowMessage::Kind::Send) {
            made.serial =
                in.ConsumeIntegralInRange<quint32>(0, Platform::WindowMessage::kMaxSerial);
            made.replyTo = in.ConsumeIntegralInRange<quint32>(1, UINT32_MAX);
        }
    }
    const auto wire = Platform::encodeWindowMessage(made);
    const auto back = Platform::decodeWindowMessage(wire.data(), wire.size());
    FUZZ_CHECK(back && *back == made);
    return 0;
}
