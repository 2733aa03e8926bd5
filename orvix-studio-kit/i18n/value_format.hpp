#pragma once
// Value readouts in the interface language: a finished English readout such
// as "-3.5 dB", "120 Hz" or "50%" gets the language's decimal separator and
// unit template. Pure; safe on any thread.

#include <string>

#include "orvix-studio-kit/i18n/product_catalog.hpp"

namespace orvix_studio_kit::i18n {

// Localizes a readout: the leading number (ASCII digits, "+", "-", "." and
// U+2212, read by code point; a comma ends it) takes the language's decimal
// separator, and a known unit part (" dB", " Hz", "%", " s", ...) is written
// with the catalog's unit template for the language. " dBFS" and " dBTP" stay
// as they are. A text without a leading number is looked up as a catalog
// text; a text with an unknown unit part comes back looked up as a whole, its
// number untouched.
std::string format_value_with_unit(const Catalog& catalog, std::string text);

// `seconds` with two decimals and " s" (1.5 gives "1.50 s"), localized by
// format_value_with_unit; used for decay times.
std::string format_value_text(const Catalog& catalog, double seconds);

}  // namespace orvix_studio_kit::i18n
