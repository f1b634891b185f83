#pragma once

#include <juce_core/juce_core.h>

#include <string_view>

namespace la
{

/** True when XML text (up to its first zero byte) holds no processing instruction ("<?") but
    for a leading XML declaration. JUCE 7's XML reader loops for ever on a processing instruction
    followed by text inside an element, so text that fails this must not reach it. Nothing the
    plug-in writes holds one. */
inline bool hasNoStrayProcessingInstruction (std::string_view text)
{
    const auto content = text.substr (0, text.find ('\0'));
    const auto start = content.find_first_not_of (" \t\r\n");
    const auto declarationEnd = start != std::string_view::npos && content.compare (start, 5, "<?xml") == 0
                                    ? content.find ("?>", start)
                                    : start;

    return declarationEnd == std::string_view::npos || content.find ("<?", declarationEnd) == std::string_view::npos;
}

/** True when a host state blob in JUCE's binary XML form ("VC2!", 32-bit length, text) holds
    text that JUCE's XML reader may be given. Blobs in any other form are left to the reader,
    which ignores them. Refused, because JUCE 7's reader fails on them:
    - text that is not valid UTF-8 up to its end or its first zero byte: the reader trusts its
      input, and a multi-byte sequence cut short by the end makes it read past its buffer;
    - a processing instruction ("<?") anywhere but in the leading XML declaration: one followed
      by text inside an element makes the reader loop for ever.
    A state the plug-in wrote never holds either, so refusing them changes nothing for a sound
    state; the reader would ignore most of them as text that does not parse anyway. */
inline bool isReadableHostState (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 magic = 0x21324356; // "VC2!"

    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magic)
        return true;

    const auto declared = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    const auto length = juce::jmin (declared, sizeInBytes - 8);

    if (length <= 0)
        return true;

    const auto* text = static_cast<const char*> (data) + 8;

    if (! juce::CharPointer_UTF8::isValidString (text, length))
        return false;

    return hasNoStrayProcessingInstruction (std::string_view (text, (size_t) length));
}

} // namespace la
