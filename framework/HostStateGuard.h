#pragma once

#include <juce_core/juce_core.h>

namespace la
{

/** True when a host state blob in JUCE's binary XML form ("VC2!", 32-bit length, text) holds
    text that JUCE's XML reader may be given: valid UTF-8 up to its end or its first zero byte.
    JUCE's reader trusts its input to be valid UTF-8: a multi-byte sequence cut short by the end
    of the text makes it read past the end of its buffer. Text that is not UTF-8 cannot be an
    XML document either, so refusing it changes nothing for a sound state. Blobs in any other
    form are left to the reader, which ignores them. */
inline bool isReadableHostState (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 magic = 0x21324356; // "VC2!"

    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magic)
        return true;

    const auto declared = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    const auto length = juce::jmin (declared, sizeInBytes - 8);

    return length <= 0 || juce::CharPointer_UTF8::isValidString (static_cast<const char*> (data) + 8, length);
}

} // namespace la
