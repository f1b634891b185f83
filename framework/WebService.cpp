#include "framework/WebService.h"

#include <mutex>

namespace la::api
{

namespace
{
struct Base
{
    std::mutex mutex;
    juce::String address;
};

// Made on first use rather than at load time, so that no order of static initialisation
// between files can leave a reader with an unmade string.
Base& base()
{
    static Base instance { {}, juce::String (ORVANE_WEB_SERVICE_URL).trimCharactersAtEnd ("/") };
    return instance;
}
} // namespace

juce::String url()
{
    auto& b = base();
    const std::lock_guard lock (b.mutex);
    return b.address;
}

juce::String product_version()
{
    const auto base = url();
    return base.isEmpty() ? juce::String() : base + "/product_version";
}

void setUrl (const juce::String& baseAddress)
{
    auto& b = base();
    const std::lock_guard lock (b.mutex);
    b.address = baseAddress.trimCharactersAtEnd ("/");
}

} // namespace la::api
