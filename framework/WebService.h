#pragma once

#include <juce_core/juce_core.h>

/** Addresses of the maker's web service. The base address is a build setting
    (ORVANE_WEB_SERVICE_URL); empty means the plug-in contacts nothing. */
namespace la::api
{

/** The service's base address, without a trailing slash; empty when none is set. */
juce::String url();

/** url() followed by "/product_version", where the update check asks for the current version;
    empty when url() is. */
juce::String product_version();

/** Aims the addresses at another base from now on (tests aim them at a server of their own);
    trailing slashes are dropped and an empty text switches the service off. */
void setUrl (const juce::String& baseAddress);

} // namespace la::api
