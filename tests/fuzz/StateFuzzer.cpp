// Feeds arbitrary bytes to the plug-in as a stored host state, as a damaged or hostile session
// file would, then saves the state that resulted.

#include "product/OrvaneAudioProcessor.h"

#include <climits>
#include <cstddef>
#include <cstdint>

namespace
{
/** One plug-in for the whole run: a host restores many states into the instance it has. */
struct Session
{
    const juce::ScopedJuceInitialiser_GUI juce;
    OrvaneAudioProcessor processor;
};

Session& session()
{
    static Session instance;
    return instance;
}
} // namespace

// libFuzzer's entry point, called once per input.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& processor = session().processor;
    processor.setStateInformation (data, (int) juce::jmin (size, (std::size_t) INT_MAX));

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    return 0;
}
