#pragma once

//==============================================================================
// The product's typeface, DejaVu Sans, built into every binary (OrvaneFontData.cpp, written by
// scripts/make-font-source.py): the TrueType files' bytes as they are.
namespace OrvaneFontData
{
    extern const unsigned char dejaVuSans[];
    extern const int dejaVuSansSize;
    extern const unsigned char dejaVuSansBold[];
    extern const int dejaVuSansBoldSize;
} // namespace OrvaneFontData
