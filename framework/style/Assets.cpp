#include "framework/style/Assets.h"

#include <OrvaneBinaryData.h>

#include <atomic>

namespace la::assets
{

namespace
{
std::atomic<int> made { 0 };

juce::Font makeFont (const char* data, int size)
{
    ++made;
    return juce::Font (juce::Typeface::createSystemTypefaceFor (data, (size_t) size));
}

std::unique_ptr<juce::Drawable> makeDrawable (const char* data, int size)
{
    ++made;

    if (auto drawable = juce::Drawable::createFromImageData (data, (size_t) size))
        return drawable;

    // The embedded files are fixed and well formed; should one still not decode, it draws
    // nothing rather than leaving its painters without an object.
    return std::make_unique<juce::DrawableComposite>();
}

// One function-local static per embedded file: made on its first call, in a thread-safe way.
template <const char** data, int size>
const juce::Font& embeddedFont()
{
    static const auto font = makeFont (*data, size);
    return font;
}

template <const char** data, int size>
const juce::Drawable& embeddedDrawable()
{
    static const auto drawable = makeDrawable (*data, size);
    return *drawable;
}
} // namespace

namespace fonts::Montserrat
{
const juce::Font& Light() { return embeddedFont<&BinaryData::Montserrat_300Light_ttf, BinaryData::Montserrat_300Light_ttfSize>(); }
const juce::Font& Regular() { return embeddedFont<&BinaryData::Montserrat_400Regular_ttf, BinaryData::Montserrat_400Regular_ttfSize>(); }
const juce::Font& SemiBold() { return embeddedFont<&BinaryData::Montserrat_600SemiBold_ttf, BinaryData::Montserrat_600SemiBold_ttfSize>(); }
const juce::Font& Bold() { return embeddedFont<&BinaryData::Montserrat_700Bold_ttf, BinaryData::Montserrat_700Bold_ttfSize>(); }
const juce::Font& ExtraBold() { return embeddedFont<&BinaryData::Montserrat_800ExtraBold_ttf, BinaryData::Montserrat_800ExtraBold_ttfSize>(); }
} // namespace fonts::Montserrat

namespace svgs
{
const juce::Drawable& logo() { return embeddedDrawable<&BinaryData::logo_svg, BinaryData::logo_svgSize>(); }
const juce::Drawable& previous() { return embeddedDrawable<&BinaryData::previous_svg, BinaryData::previous_svgSize>(); }
const juce::Drawable& random() { return embeddedDrawable<&BinaryData::random_svg, BinaryData::random_svgSize>(); }
const juce::Drawable& next() { return embeddedDrawable<&BinaryData::next_svg, BinaryData::next_svgSize>(); }
} // namespace svgs

int madeCount() noexcept
{
    return made.load();
}

} // namespace la::assets
