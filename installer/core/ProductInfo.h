#pragma once

// The product information compiled into the installer: the build writes
// "installerContent/info.json" from the product's own identity
// (project/ProjectInfo.h: "version", "company", "product"), so the installer,
// the plug-in and the version block cannot disagree. The installer reads
// "company" and "product", the folder names of the product's
// application-data folder.
//
// The text is read strictly: one JSON object, "company" and "product"
// present as strings, other keys skipped whatever their value, no key given
// twice, nothing but white space after the object.
//
// Threads: any.

#include <juce_core/juce_core.h>

namespace vantor::installer
{

struct ProductInfo
{
    juce::String company, product;
};

// The compiled-in text of info.json.
juce::String getEmbeddedProductInfoText();

// The product information of a text, or "installerContent/info.json is
// invalid: " and the reader's description of the fault.
juce::Result read_product_info (const juce::String& jsonText, ProductInfo& result);

// The same for the compiled-in text.
juce::Result read_product_info (ProductInfo& result);

} // namespace vantor::installer
