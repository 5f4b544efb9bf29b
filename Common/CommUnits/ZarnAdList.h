#pragma once

#include <optional>
#include <string>

#include "platform/XmlDocument.h"

// One text ad; every field is code page 936 text, empty when the ad list
// gives no value for it.
struct TZarnAdInfo {
    std::string Title;  // what the display shows
    std::string Link;   // what a click on it opens
    std::string Hint;   // its tooltip; may hold CR LF line breaks
    std::string Icon;   // kept with the ad, shown nowhere
};

// How the ad list reads. The root element carries "interval" (milliseconds
// between two ads) and holds one "ad" element per ad, whose attributes
// "title", "link", "hint" and "icon" fill a TZarnAdInfo; "#13" in a hint
// stands for a line break.

// The interval the root's "interval" asks for: the number's low 32 bits taken
// unsigned, 5000 when that lies outside 1000..60000. Nothing when the root
// has no "interval" or its value is not a whole decimal number.
std::optional<int> AdIntervalOf(const TXmlNode& Root);
// The ad one "ad" element describes.
TZarnAdInfo AdInfoOf(const TXmlNode& Ad);
