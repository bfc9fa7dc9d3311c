/*
 * Checks the Turtle text that tells hosts about the plugin, its ports and its presets. It covers
 * how decimals are written, what the plugin and preset descriptions contain, and whether every
 * feature and extension name, once its prefix is expanded with the Turtle's own @prefix lines,
 * equals the URI the code looks up. A last test writes the bundle to a fresh temporary directory
 * and compares each file byte for byte with the committed golden copies.
 */
#include "Lv2Features.h"
#include "Lv2Turtle.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

TEST (Lv2Turtle, DecimalsAreTheShortestTextThatReadsBackAsTheSameFloat)
{
    // Whole numbers keep ".0". 0.79999995 is a different float from 0.8, so it needs every digit
    // to read back as itself, while 0.8 needs only one.
    const std::vector<std::pair<float, const char*>> cases {
        { 0.0f, "0.0" },       { 0.8f, "0.8" },   { 150.0f, "150.0" },           { 0.72f, "0.72" },
        { 0.1f, "0.1" },       { 12.5f, "12.5" }, { 0.79999995f, "0.79999995" }, { 1501.0f, "1501.0" },
        { 0.0001f, "0.0001" }, { -5.0f, "-5.0" },
    };

    for (const auto& [value, text] : cases)
        EXPECT_EQ (lv2turtle::decimal (value), juce::String (text)) << text;
}

TEST (Lv2Turtle, PortsDescribeEveryParameterAndPresetsSetOnlyTheFiveContinuousOnes)
{
    const auto plugin = lv2turtle::plugin();

    // Each fragment is matched as exact text, spacing included. 1501 is the step count of
    // pre_delay, and level_right shows that output ports are listed too.
    for (const auto* expected : { "lv2:symbol \"pre_delay\"", "lv2:name \"Pre-Delay\"", "units:unit units:ms",
                                  "lv2:maximum 150.0", "pprops:rangeSteps 1501", "lv2:symbol \"mono\"",
                                  "lv2:portProperty lv2:toggled", "lv2:symbol \"level_right\"" })
        EXPECT_TRUE (plugin.contains (expected)) << expected;

    // The plugin must require no urid:map and mark no port as integer.
    EXPECT_FALSE (plugin.contains ("lv2:requiredFeature urid") || plugin.contains ("lv2:integer"));
    // The first occurrence of lv2:requiredFeature must be the idle-interface line, so no other
    // required feature comes before it.
    EXPECT_EQ (plugin.indexOf ("lv2:requiredFeature"), plugin.indexOf ("lv2:requiredFeature ui:idleInterface"));

    const auto presets = lv2turtle::presets();
    // The presets name none of the switch parameters. "mono" is searched with its quotes so that
    // it matches only the symbol.
    EXPECT_EQ (presets.indexOf ("freeze"), -1);
    EXPECT_EQ (presets.indexOf ("active"), -1);
    EXPECT_EQ (presets.indexOf ("\"mono\""), -1);
    EXPECT_TRUE (presets.contains ("<https://vantorika.audio/plugins/orvanereverb/presets/dark-ambience>"));
    EXPECT_TRUE (presets.contains ("rdfs:label \"Dark Ambience\""));
}

// The code looks features up by URI, the Turtle names them with a prefix: each name must expand,
// with the Turtle's own prefixes, to exactly the URI the code compares.
TEST (Lv2Turtle, FeatureAndExtensionNamesAreTheUrisTheCodeLooksUp)
{
    // Maps each prefix to its namespace. In a line "@prefix ui: <...> .", the key is the text
    // between the first space and the first colon, and the value is the text between the angle
    // brackets.
    std::map<juce::String, juce::String> namespaces;

    for (const auto& line : juce::StringArray::fromLines (lv2turtle::plugin()))
        if (line.startsWith ("@prefix "))
            namespaces[line.fromFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf (":", false, false)] =
                line.fromFirstOccurrenceOf ("<", false, false).upToFirstOccurrenceOf (">", false, false);

    // All six term lists are pooled, so every prefixed name the code declares is checked against
    // this one Turtle file.
    std::vector<lv2features::Term> terms;
    const auto addAll = [&terms] (const auto& list)
    {
        terms.insert (terms.end(), list.begin(), list.end());
    };
    addAll (lv2features::kPluginOptionalFeatures);
    addAll (lv2features::kPluginOptions);
    addAll (lv2features::kPluginExtensions);
    addAll (lv2features::kUiRequiredFeatures);
    addAll (lv2features::kUiOptionalFeatures);
    addAll (lv2features::kUiExtensions);

    for (const auto& term : terms)
    {
        const juce::String name (term.prefixedName);
        const auto prefix = name.upToFirstOccurrenceOf (":", false, false);
        // ASSERT stops at the first prefix the Turtle does not declare, since looking it up in the
        // map would only add an empty entry.
        ASSERT_EQ (namespaces.count (prefix), 1u) << term.prefixedName;
        // Expansion is plain concatenation of the namespace and the part after the colon, which
        // must reproduce the URI exactly.
        EXPECT_EQ (namespaces[prefix] + name.fromFirstOccurrenceOf (":", false, false), juce::String (term.uri));
    }
}

//==============================================================================
namespace
{
    // Byte for byte; on a difference, the first line that differs and what to do about it.
    ::testing::AssertionResult matchesGolden (const juce::File& written, const juce::File& golden)
    {
        juce::MemoryBlock writtenBytes, goldenBytes;

        // A missing file is reported as such rather than as a content mismatch.
        if (! golden.loadFileAsData (goldenBytes))
            return ::testing::AssertionFailure() << "cannot read " << golden.getFullPathName();

        if (! written.loadFileAsData (writtenBytes))
            return ::testing::AssertionFailure() << "cannot read " << written.getFullPathName();

        if (writtenBytes == goldenBytes)
            return ::testing::AssertionSuccess();

        const auto writtenLines = juce::StringArray::fromLines (writtenBytes.toString());
        const auto goldenLines = juce::StringArray::fromLines (goldenBytes.toString());
        int line = 0;

        // Counts the leading lines that agree. If one file is a prefix of the other, this stops at
        // the shorter one's length, and the missing side prints as an empty string.
        while (line < writtenLines.size() && line < goldenLines.size() && writtenLines[line] == goldenLines[line])
            ++line;

        // The file of the same name in the build's bundle directory, named in the suggested diff
        // command.
        const auto builtFile = juce::File (ORVANE_LV2_BUNDLE_DIR).getChildFile (golden.getFileName());
        return ::testing::AssertionFailure()
               << golden.getFileName() << " is no longer what the golden copy says, from line " << line + 1
               << ":\n  golden:  " << goldenLines[line] << "\n  written: " << writtenLines[line]
               << "\nThis is what hosts read. Look at the whole diff:\n  diff -u " << golden.getFullPathName() << " "
               << builtFile.getFullPathName()
               << "\nIf every change in it is intended, update the golden file with the built one (copy it over) "
                  "and commit it with the change.";
    }
} // namespace

// The Turtle the build writes into the bundle is held to the reviewed copies in formats/lv2/golden,
// so that no change to what hosts read goes unnoticed.
TEST (Lv2Turtle, TheBundleIsTheReviewedGoldenTurtle)
{
    // A child name that does not exist yet, so files left over from an earlier run cannot stand in
    // for freshly written ones.
    const auto bundle =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("orvane-lv2-golden", "");
    ASSERT_TRUE (lv2turtle::writeBundle (bundle).wasOk());

    for (const auto* name : { lv2turtle::kManifestFile, lv2turtle::kPluginFile, lv2turtle::kPresetsFile })
        EXPECT_TRUE (
            matchesGolden (bundle.getChildFile (name), juce::File (ORVANE_LV2_GOLDEN_DIR).getChildFile (name)));

    bundle.deleteRecursively();
}
