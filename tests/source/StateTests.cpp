#include "NoiseAudioThread.h"
#include "ProcessorTestHelpers.h"

#include <gtest/gtest.h>

#include <array>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
    using Bytes = std::vector<char>;

    // The order in which a fresh processor writes its nodes: the code-point order of the IDs.
    const std::array<const char*, 8> kAllIds {
        ParamIds::active, ParamIds::damping,  ParamIds::freeze,   ParamIds::mix,
        ParamIds::mono,   ParamIds::preDelay, ParamIds::roomSize, ParamIds::width
    };

    // What a fresh processor must save, character for character.
    constexpr auto kFreshStateText = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Parameters>"
                                     "<PARAM id=\"active\" value=\"1.0\"/>"
                                     "<PARAM id=\"damping\" value=\"0.5\"/>"
                                     "<PARAM id=\"freeze\" value=\"0.0\"/>"
                                     "<PARAM id=\"mix\" value=\"0.2999999821186066\"/>"
                                     "<PARAM id=\"mono\" value=\"0.0\"/>"
                                     "<PARAM id=\"pre_delay\" value=\"0.0\"/>"
                                     "<PARAM id=\"room_size\" value=\"0.5\"/>"
                                     "<PARAM id=\"width\" value=\"0.7999999523162842\"/>"
                                     "</Parameters>";

    constexpr auto kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";

    // "VC2!" read as a little-endian number: the framework's mark for a state blob of XML.
    constexpr juce::uint32 kStateMagic = 0x21324356;

    // Generous: a restore takes microseconds. Only a parser that never returns gets near it.
    constexpr auto kHangDeadline = std::chrono::seconds (30);

    void appendLittleEndian (Bytes& bytes, juce::uint32 value)
    {
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back ((char) ((value >> shift) & 0xffu));
    }

    // The framework's container around a text, with the length field given or the true one.
    Bytes makeBlob (const std::string& text, std::optional<juce::uint32> lengthField = {},
                    juce::uint32 magic = kStateMagic)
    {
        Bytes bytes;
        appendLittleEndian (bytes, magic);
        appendLittleEndian (bytes, lengthField.value_or ((juce::uint32) text.size()));
        bytes.insert (bytes.end(), text.begin(), text.end());
        bytes.push_back (0);
        return bytes;
    }

    Bytes makeStateBlob (const std::string& rootAndChildren)
    {
        return makeBlob (kDeclaration + rootAndChildren);
    }

    Bytes save (AudioPluginAudioProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        const auto* data = static_cast<const char*> (block.getData());
        return Bytes (data, data + block.getSize());
    }

    std::string savedText (AudioPluginAudioProcessor& processor)
    {
        const auto bytes = save (processor);
        return bytes.size() > 9 ? std::string (bytes.begin() + 8, bytes.end() - 1) : std::string();
    }

    // The number a save's text gives the parameter, if its value is a number and nothing else. A
    // state naming a parameter twice keeps both entries, and the later one is what a load applies.
    std::optional<float> savedNumber (const std::string& text, const std::string& id)
    {
        const auto key = "id=\"" + id + "\" value=\"";
        const auto start = text.rfind (key);

        if (start == std::string::npos)
            return std::nullopt;

        const auto* first = text.c_str() + start + key.size();
        char* end = nullptr;
        const auto number = std::strtof (first, &end);
        return end != first && *end == '"' ? std::optional<float> (number) : std::nullopt;
    }

    void restore (AudioPluginAudioProcessor& processor, const Bytes& bytes)
    {
        processor.setStateInformation (bytes.empty() ? nullptr : bytes.data(), (int) bytes.size());
    }

    using testing_helpers::plainValue;
    using testing_helpers::setPlainValue;

    using Values = std::map<std::string, float>;

    Values allValues (AudioPluginAudioProcessor& processor)
    {
        Values values;

        for (const auto* id : kAllIds)
            values[id] = plainValue (processor, id);

        return values;
    }

    // Every parameter away from its default, so that a reset to defaults cannot pass for "kept".
    const Values kNonDefaultValues { { ParamIds::preDelay, 42.5f }, { ParamIds::roomSize, 0.73f },
                                     { ParamIds::damping, 0.12f },  { ParamIds::width, 0.35f },
                                     { ParamIds::mix, 0.91f },      { ParamIds::freeze, 1.0f },
                                     { ParamIds::active, 0.0f },    { ParamIds::mono, 1.0f } };

    void setAll (AudioPluginAudioProcessor& processor, const Values& values)
    {
        for (const auto& [id, value] : values)
            setPlainValue (processor, id.c_str(), value);
    }

    int countOccurrences (const std::string& text, const std::string& part)
    {
        int count = 0;

        for (auto pos = text.find (part); pos != std::string::npos; pos = text.find (part, pos + part.size()))
            ++count;

        return count;
    }

    // Restores on a worker thread so that a parser which never returns fails the test instead of
    // hanging the run. On a miss the processor and the thread are abandoned: both are still in use.
    bool restoreReturnsInTime (std::unique_ptr<AudioPluginAudioProcessor>& processor, const Bytes& bytes)
    {
        std::promise<void> finished;
        auto done = finished.get_future();
        auto* target = processor.get();

        std::thread worker ([target, &bytes, promise = std::move (finished)]() mutable
        {
            restore (*target, bytes);
            promise.set_value();
        });

        if (done.wait_for (kHangDeadline) != std::future_status::ready)
        {
            worker.detach();
            processor.release(); // deliberately leaked: the stuck thread still uses it
            return false;
        }

        worker.join();
        return true;
    }
} // namespace

//==============================================================================
TEST (StateSaving, FreshProcessorWritesTheExactBlob)
{
    const std::string text (kFreshStateText);
    ASSERT_EQ (text.size(), 351u);

    Bytes expected { 'V', 'C', '2', '!', (char) 0x5f, 0x01, 0x00, 0x00 };
    expected.insert (expected.end(), text.begin(), text.end());
    expected.push_back (0);
    ASSERT_EQ (expected.size(), 360u);

    AudioPluginAudioProcessor processor;
    EXPECT_EQ (save (processor), expected);
}

TEST (StateSaving, SaveDoesNotAppendToWhatTheDestinationHeld)
{
    AudioPluginAudioProcessor processor;
    juce::MemoryBlock block (4096, true);
    processor.getStateInformation (block);
    EXPECT_EQ (block.getSize(), 360u);
}

TEST (StateRoundTrip, EveryNonDefaultValueSurvivesAndTheSecondSaveIsIdentical)
{
    AudioPluginAudioProcessor original;
    setAll (original, kNonDefaultValues);
    const auto expected = allValues (original);

    const auto defaults = allValues (*std::make_unique<AudioPluginAudioProcessor>());

    for (const auto& [id, value] : expected)
        ASSERT_NE (value, defaults.at (id)) << id;

    const auto first = save (original);

    AudioPluginAudioProcessor restored;
    restore (restored, first);

    EXPECT_EQ (allValues (restored), expected);
    EXPECT_EQ (save (restored), first);
}

//==============================================================================
struct BadBlobCase
{
    const char* name;
    Bytes blob;
};

void PrintTo (const BadBlobCase& badCase, std::ostream* out)
{
    *out << badCase.name;
}

class StateRejection : public testing::TestWithParam<BadBlobCase>
{
};

TEST_P (StateRejection, LeavesEveryParameterAndTheSavedStateAsTheyWere)
{
    auto processor = std::make_unique<AudioPluginAudioProcessor>();
    setAll (*processor, kNonDefaultValues);
    const auto valuesBefore = allValues (*processor);
    const auto savedBefore = save (*processor);

    ASSERT_TRUE (restoreReturnsInTime (processor, GetParam().blob)) << "restore never returned";

    EXPECT_EQ (allValues (*processor), valuesBefore);
    EXPECT_EQ (save (*processor), savedBefore);
}

namespace
{
    Bytes rawBytes (const std::string& text)
    {
        return Bytes (text.begin(), text.end());
    }

    Bytes firstBytes (Bytes bytes, size_t count)
    {
        bytes.resize (count);
        return bytes;
    }

    std::string repeated (const std::string& part, int times)
    {
        std::string text;

        for (int i = 0; i < times; ++i)
            text += part;

        return text;
    }

    // Deep enough to overflow an 8 MB stack in the framework's recursive parser.
    constexpr int kStackOverflowingDepth = 100000;

    Bytes deeplyNested()
    {
        return makeStateBlob ("<Parameters>" + repeated ("<a>", kStackOverflowingDepth)
                              + repeated ("</a>", kStackOverflowingDepth) + "</Parameters>");
    }

    const std::string kValidBody = "<Parameters><PARAM id=\"mix\" value=\"0.5\"/></Parameters>";
} // namespace

INSTANTIATE_TEST_SUITE_P (
    BadBlobs, StateRejection,
    testing::Values (
        BadBlobCase { "Empty", {} }, BadBlobCase { "HeaderOnly", firstBytes (makeStateBlob (kValidBody), 8) },
        BadBlobCase { "BareXmlWithoutContainer", rawBytes (kDeclaration + kValidBody) },
        BadBlobCase { "LengthFieldZero", makeBlob (kDeclaration + kValidBody, 0u) },
        BadBlobCase { "LengthFieldNegative", makeBlob (kDeclaration + kValidBody, 0x80000000u) },
        BadBlobCase { "LengthFieldAllOnes", makeBlob (kDeclaration + kValidBody, 0xffffffffu) },
        BadBlobCase { "WrongMagic", makeBlob (kDeclaration + kValidBody, {}, kStateMagic + 1) },
        BadBlobCase { "TextStartsWithZeroByte", makeBlob (std::string (1, '\0') + kDeclaration + kValidBody) },
        BadBlobCase { "UnparseableText", makeStateBlob ("<Parameters><PARAM id=\"mix\" value=\"0.5\"") },
        BadBlobCase { "UnclosedRoot", makeStateBlob ("<Parameters><PARAM id=\"mix\" value=\"0.5\"/>") },
        BadBlobCase { "RootOfAnotherName", makeStateBlob ("<State><PARAM id=\"mix\" value=\"0.5\"/></State>") },
        BadBlobCase { "RootNameWithSuffix",
                      makeStateBlob ("<ParametersX><PARAM id=\"mix\" value=\"0.5\"/></ParametersX>") },
        // The framework's parser never returns on these two.
        BadBlobCase { "InstructionBeforeTextInRoot", makeBlob ("<Parameters><?p?>1</Parameters>") },
        BadBlobCase { "InstructionAfterMalformedChild",
                      makeBlob ("<Parameters><PARAM id=\"mix\" value=\"1\"/<?p?>\"") },
        BadBlobCase { "InstructionInsideAChild",
                      makeStateBlob ("<Parameters><PARAM id=\"mix\" value=\"0.5\"><?p?>t</PARAM></Parameters>") },
        // Read from the first attribute but saved from the last, so refused as not well-formed.
        BadBlobCase { "RepeatedAttribute",
                      makeStateBlob ("<Parameters><PARAM id=\"mix\" value=\"0.9\" value=\"0.35\"/></Parameters>") },
        // Binary data whose size is read from the text: this one asks for all of memory.
        BadBlobCase { "BinaryAttributeOfAnySize",
                      makeStateBlob ("<Parameters><PARAM id=\"mix\" base64:value=\"-1.\"/></Parameters>") },
        // The framework's parser reads past the end of the text on these.
        BadBlobCase { "TruncatedMultiByteSequence", makeBlob ("<Parameters>x\xf1") },
        BadBlobCase { "HexReferenceAtTheEnd", makeBlob ("<Parameters>&#x") },
        // Not the shortest form of a character: the parser names the element by a lone lead byte,
        // and the next save would not load. Surrogates and code points past U+10FFFF are no more UTF-8.
        BadBlobCase { "OverLongFormInAName", makeBlob ("<Parameters><\xc1\xb2 a=</") },
        BadBlobCase { "OverLongSlash",
                      makeStateBlob ("<Parameters><PARAM id=\"mix\" value=\"\xc0\xaf\"/></Parameters>") },
        BadBlobCase { "Surrogate",
                      makeStateBlob ("<Parameters><PARAM id=\"x\" value=\"\xed\xa0\x80\"/></Parameters>") },
        BadBlobCase { "PastTheLastCodePoint",
                      makeStateBlob ("<Parameters><PARAM id=\"x\" value=\"\xf4\x90\x80\x80\"/></Parameters>") },
        BadBlobCase { "HexReferenceAtTheEndOfAnEntityName", makeStateBlob ("<Parameters>&<a>&#X4;</Parameters>") },
        // The framework's number reader overflows an int on this exponent.
        BadBlobCase { "OverlongExponent",
                      makeStateBlob ("<Parameters><PARAM id=\"mix\" value=\"1e-99999999999\"/></Parameters>") },
        // Inside the bound on elements as it comes, past it once the missing parameters get their
        // nodes: accepted, its save would be refused, and the project would not load a second time.
        BadBlobCase { "ElementsPastTheBoundOnceMissingParametersAreAdded",
                      makeStateBlob ("<Parameters>" + repeated ("<a/>", 250) + "</Parameters>") },
        // The framework's parser overflows the stack on these two.
        BadBlobCase { "SelfReferringEntity",
                      makeBlob ("<!DOCTYPE Parameters [<!ENTITY e \"&xe;\">]><Parameters>&e;</Parameters>") },
        BadBlobCase { "DeeplyNested", deeplyNested() }),
    [] (const testing::TestParamInfo<BadBlobCase>& caseInfo) { return std::string (caseInfo.param.name); });

//==============================================================================
struct OddBlobCase
{
    const char* name;
    Bytes blob;
    Values expectedChanges;         // parameters the blob sets; every other one keeps its value
    std::string expectedInNextSave; // a piece of text the next save must hold
};

void PrintTo (const OddBlobCase& oddCase, std::ostream* out)
{
    *out << oddCase.name;
}

class StateOddButAccepted : public testing::TestWithParam<OddBlobCase>
{
};

TEST_P (StateOddButAccepted, SetsWhatItNamesKeepsTheRestAndSavesEveryValue)
{
    AudioPluginAudioProcessor processor;
    setAll (processor, kNonDefaultValues);

    auto expected = allValues (processor);

    for (const auto& [id, value] : GetParam().expectedChanges)
        expected[id] = value;

    restore (processor, GetParam().blob);

    const auto actual = allValues (processor);

    for (const auto& [id, value] : expected)
        EXPECT_FLOAT_EQ (actual.at (id), value) << id;

    const auto text = savedText (processor);
    EXPECT_NE (text.find (GetParam().expectedInNextSave), std::string::npos) << text;

    // The next save names every parameter with a value and restores exactly what was restored.
    for (const auto* id : kAllIds)
        EXPECT_GE (countOccurrences (text, "id=\"" + std::string (id) + "\" value=\""), 1) << id << '\n' << text;

    // What every framework version guarantees of the next save: the number it writes for a parameter
    // names the very float the parameter holds, once read back as a restore reads it (through the
    // parameter's range, snapped to its step). Its spelling is the framework's own and differs
    // between versions ("0.6", 0.5999999642372131, or a restored text such as "4E-1" kept as it
    // came), and so may the text itself stand a rounding away. Text that was never a number stays
    // as it came.
    for (const auto& [id, value] : GetParam().expectedChanges)
    {
        if (const auto saved = savedNumber (text, id))
        {
            const auto& parameter = *processor.parameters.getParameter (id);
            const auto readBack = parameter.convertFrom0to1 (parameter.convertTo0to1 (*saved));

            // Bit-exact: the same float, not a near one.
            EXPECT_TRUE (std::equal_to<float>() (readBack, actual.at (id)))
                << id << " reads back as " << readBack << ", holds " << actual.at (id) << '\n'
                << text;
        }
    }

    AudioPluginAudioProcessor reloaded;
    restore (reloaded, save (processor));
    EXPECT_EQ (allValues (reloaded), actual);
}

INSTANTIATE_TEST_SUITE_P (
    OddBlobs, StateOddButAccepted,
    testing::Values (
        OddBlobCase { "LengthFieldPastTheData",
                      makeBlob (kDeclaration + kValidBody, 100000u),
                      { { ParamIds::mix, 0.5f } },
                      "<Parameters>" },
        OddBlobCase { "LowerCaseRoot",
                      makeStateBlob ("<parameters><PARAM id=\"mix\" value=\"0.5\"/></parameters>"),
                      { { ParamIds::mix, 0.5f } },
                      "<parameters><PARAM id=\"mix\" value=\"0.5\"/>" },
        OddBlobCase { "EmptyRoot",
                      makeStateBlob ("<Parameters/>"),
                      {},
                      "<Parameters><PARAM id=\"active\" value=\"0.0\"/><PARAM id=\"damping\"" },
        OddBlobCase { "NodeWithoutValue",
                      makeStateBlob ("<Parameters><PARAM id=\"pre_delay\"/></Parameters>"),
                      { { ParamIds::preDelay, 0.0f } },
                      "<PARAM id=\"pre_delay\" value=\"0.0\"/>" },
        OddBlobCase { "ValueAboveTheRange",
                      makeStateBlob ("<Parameters><PARAM id=\"pre_delay\" value=\"500\"/></Parameters>"),
                      { { ParamIds::preDelay, 150.0f } },
                      "<PARAM id=\"pre_delay\" value=\"150.0\"/>" },
        OddBlobCase { "ValueOfLetters",
                      makeStateBlob ("<Parameters><PARAM id=\"pre_delay\" value=\"abc\"/></Parameters>"),
                      { { ParamIds::preDelay, 0.0f } },
                      "" }, // the text stays as it came, and reads as 0 again
        OddBlobCase { "ValueBetweenSteps",
                      makeStateBlob ("<Parameters><PARAM id=\"mix\" value=\"0.333\"/></Parameters>"),
                      { { ParamIds::mix, 0.33f } },
                      "<PARAM id=\"mix\" value=\"" },
        OddBlobCase { "UnknownId",
                      makeStateBlob ("<Parameters><PARAM id=\"shimmer\" value=\"0.7\"/></Parameters>"),
                      {},
                      "<PARAM id=\"shimmer\" value=\"0.7\"/>" },
        OddBlobCase { "DuplicateIdsLaterWins",
                      makeStateBlob ("<Parameters><PARAM id=\"mix\" value=\"0.1\"/>"
                                     "<PARAM id=\"mix\" value=\"0.6\"/></Parameters>"),
                      { { ParamIds::mix, 0.6f } },
                      "<PARAM id=\"mix\" value=\"" },
        OddBlobCase { "InstructionAndCommentBeforeTheRoot",
                      makeStateBlob ("<!-- saved by hand --><?editor keep?>"
                                     "<Parameters><PARAM id=\"mix\" value=\"0.5\"/></Parameters>"),
                      { { ParamIds::mix, 0.5f } },
                      "<Parameters><PARAM id=\"mix\" value=\"0.5\"/>" },
        OddBlobCase { "ManyUnknownNodes",
                      makeStateBlob ("<Parameters>" + repeated ("<PARAM id=\"shimmer\" value=\"0.7\"/>", 100)
                                     + "<PARAM id=\"mix\" value=\"0.5\"/></Parameters>"),
                      { { ParamIds::mix, 0.5f } },
                      "<PARAM id=\"shimmer\" value=\"0.7\"/><PARAM id=\"mix\" value=\"0.5\"/>" },
        // End tags are no elements: a deep tree of unknown nodes inside the bound saves with as many
        // end tags again, and that save must load as well as the blob did.
        OddBlobCase { "DeepUnknownNodesWithTheirEndTags",
                      makeStateBlob ("<Parameters><PARAM id=\"mix\" value=\"0.5\"/>" + repeated ("<a>", 200)
                                     + repeated ("</a>", 200) + "</Parameters>"),
                      { { ParamIds::mix, 0.5f } },
                      "<PARAM id=\"mix\" value=\"0.5\"/><a><a>" },
        OddBlobCase {
            "FourByteCharacterInAnUnknownNode",
            makeStateBlob ("<Parameters><PARAM id=\"note\" value=\"\xf0\x9f\x8e\xb5\xc3\xa9\"/></Parameters>"),
            {},
            "<PARAM id=\"note\" value=\"&#127925;&#233;\"/>" }, // written back as references
        // Only values are read as numbers; elsewhere such text is just text, also once the parser
        // has dropped the unknown entity from it and the next save writes it plainly.
        OddBlobCase { "ExponentLikeTextOutsideAValue",
                      makeStateBlob ("<Parameters><PARAM note=\"e&1999999999;\" id=\"mix\" value=\"0.5\"/>"
                                     "<PARAM id=\"e1999999999\" value=\"x\"/></Parameters>"),
                      { { ParamIds::mix, 0.5f } },
                      "<PARAM note=\"e1999999999\" id=\"mix\" value=\"0.5\"/>" },
        OddBlobCase { "ValueWithExponent",
                      makeStateBlob ("<Parameters><PARAM id=\"pre_delay\" value=\"1.255e+002\"/>"
                                     "<PARAM id=\"mix\" value=\"4E-1\"/></Parameters>"),
                      { { ParamIds::preDelay, 125.5f }, { ParamIds::mix, 0.4f } },
                      "<PARAM id=\"mix\" value=\"" },
        OddBlobCase { "SwitchValueOfHalf",
                      makeStateBlob ("<Parameters><PARAM id=\"mono\" value=\"0.5\"/>"
                                     "<PARAM id=\"active\" value=\"0.49\"/></Parameters>"),
                      { { ParamIds::mono, 1.0f }, { ParamIds::active, 0.0f } },
                      "<PARAM id=\"mono\" value=\"1.0\"/>" }),
    [] (const testing::TestParamInfo<OddBlobCase>& caseInfo) { return std::string (caseInfo.param.name); });

//==============================================================================
// Spellings that the framework's number reader turns into a NaN or an infinity, or that are
// too large for a float: a damaged project must not put any of them into a parameter.
class StateNonFiniteValue : public testing::TestWithParam<const char*>
{
};

TEST_P (StateNonFiniteValue, KeepsTheCurrentValueAndTheNextSaveWritesIt)
{
    AudioPluginAudioProcessor processor;
    setAll (processor, kNonDefaultValues);
    const auto valuesBefore = allValues (processor);
    const auto savedBefore = save (processor);
    const auto textBefore = savedText (processor);

    for (const auto* id : kAllIds)
    {
        SCOPED_TRACE (id);

        // The processor's own save with this one parameter's value text replaced.
        const auto valueStart = textBefore.find ("id=\"" + std::string (id) + "\" value=\"");
        ASSERT_NE (valueStart, std::string::npos);
        const auto textStart = textBefore.find ("value=\"", valueStart) + 7;
        const auto textEnd = textBefore.find ('"', textStart);
        auto damaged = textBefore;
        damaged.replace (textStart, textEnd - textStart, GetParam());

        restore (processor, makeBlob (damaged));

        EXPECT_EQ (allValues (processor), valuesBefore);
        EXPECT_EQ (save (processor), savedBefore);
    }
}

INSTANTIATE_TEST_SUITE_P (Spellings, StateNonFiniteValue,
                          testing::Values ("nan", "NaN", "-nan", "+NAN", "nan1.0", " nan", "inf", "-inf", "+Inf",
                                           "infinity", "-Infinity", "inf0.5", "1e39", "-1e39", "3.5e38", "1e400",
                                           "-1e999",
                                           "179769313486231570000000000000000000000000000000000000000"
                                           "00000000000000000000000000000000000000000000000000000000000"
                                           "000000000000000000000000000000000000000000000000000000000000"
                                           "000000000000000000000000000000000000000000000000000000000000"
                                           "000000000000000000000000000000000000000000000000000000000000"
                                           "00000000000000000"),
                          [] (const testing::TestParamInfo<const char*>& caseInfo)
{ return "Spelling" + std::to_string (caseInfo.index); });

TEST (StateOrder, MissingParametersAreAppendedInCodePointOrderOfTheirIds)
{
    AudioPluginAudioProcessor processor;
    setAll (processor, kNonDefaultValues);
    restore (processor, makeStateBlob ("<Parameters><PARAM id=\"width\" value=\"0.2\"/></Parameters>"));

    const auto text = savedText (processor);
    std::vector<std::string::size_type> positions;

    positions.push_back (text.find ("id=\"width\""));

    for (const auto* id : kAllIds)
        if (std::string (id) != ParamIds::width)
            positions.push_back (text.find ("id=\"" + std::string (id) + "\""));

    for (const auto position : positions)
        ASSERT_NE (position, std::string::npos) << text;

    EXPECT_TRUE (std::is_sorted (positions.begin(), positions.end())) << text;
}

//==============================================================================
TEST (StateConcurrency, RestoreWhileAnotherThreadProcessesAndAutomates)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;
    constexpr int restoresWhileAutomating = 200;
    constexpr float kNoiseGain = 0.5f;

    AudioPluginAudioProcessor source;
    setAll (source, kNonDefaultValues);
    const auto finalBlob = save (source);
    const auto finalValues = allValues (source);

    setPlainValue (source, ParamIds::mix, 0.05f);
    setPlainValue (source, ParamIds::preDelay, 140.0f);
    const auto otherBlob = save (source);

    AudioPluginAudioProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);

    std::atomic<bool> automate { true };
    std::atomic<bool> automationStopped { false };

    // Used on the audio thread only, where the host sends its automation before each block.
    std::mt19937 random (1234);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    auto& parameters = processor.getParameters();

    const auto automateOneParameter = [&]
    {
        if (automate.load())
            parameters[(int) (random() % (unsigned) parameters.size())]->setValueNotifyingHost (unit (random));
        else
            automationStopped = true;
    };

    testing_helpers::NoiseAudioThread audioThread (processor, blockSize, kNoiseGain, { {}, automateOneParameter });

    for (int i = 0; i < restoresWhileAutomating; ++i)
        restore (processor, (i % 2 == 0) ? otherBlob : finalBlob);

    // The last restore must come after the last automated change, or it could be overwritten.
    automate = false;

    while (! automationStopped.load())
        std::this_thread::yield();

    restore (processor, finalBlob);
    const auto afterRestore = allValues (processor);

    audioThread.stop();

    EXPECT_EQ (afterRestore, finalValues);
    EXPECT_EQ (audioThread.nonFiniteBlocks(), 0);
}
