#include "SavedStateReader.h"

#include <cmath>

namespace
{
    // The framework's XML container: "VC2!" as a little-endian number, then a 32-bit text length.
    constexpr juce::uint32 kStateMagic = 0x21324356;
    constexpr int kStateHeaderSize = 8;

    // Names the parameter state uses for its child nodes and their properties.
    constexpr auto kParamNodeType = "PARAM";
    constexpr auto kIdProperty = "id";
    constexpr auto kValueProperty = "value";

    // The framework's parser recurses once per level of nesting, and the depth can never exceed the
    // number of element starts in the text. Our own saves hold nine elements, and a bound this low
    // keeps the parser well inside even a small thread stack. The tree we accept is held to the same
    // bound, so that whatever we accept saves to a text that we accept again.
    constexpr int kMaxElements = 256;

    // How the framework marks an attribute that holds binary data; our state never has any.
    constexpr auto kBinaryAttributePrefix = "base64:";

    // The start of a hexadecimal character reference, in either letter case.
    constexpr auto kHexCharacterReference = "&#x";

    // The framework's number reader (JUCE 7) gathers a decimal exponent in an int with no bound,
    // so "1e9999999999" overflows it, which is undefined behaviour. Nine digits cannot overflow,
    // and no value we save carries an exponent at all. Only the "value" of a node is ever read as
    // a number, so only values are checked, after parsing: the raw text can spell the same value
    // with references, and a check on it would disagree with the next save's text.
    constexpr int kMaxExponentDigits = 9;

    bool hasOverlongExponent (const juce::String& text)
    {
        int exponentDigits = -1; // not just after an exponent mark
        bool signAllowed = false;

        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        {
            const auto c = *p;

            if (c == 'e' || c == 'E')
            {
                exponentDigits = 0;
                signAllowed = true;
                continue;
            }

            if (signAllowed && (c == '+' || c == '-'))
            {
                signAllowed = false;
                continue;
            }

            signAllowed = false;

            if (exponentDigits >= 0 && juce::CharacterFunctions::isDigit (c))
            {
                if (++exponentDigits > kMaxExponentDigits)
                    return true;

                continue;
            }

            exponentDigits = -1;
        }

        return false;
    }

    // Well-formed UTF-8 as the Unicode standard defines it: the shortest form of every character,
    // no surrogates, nothing past U+10FFFF, no sequence cut short. Read up to the first zero byte,
    // where the framework's reading of the text stops too.
    bool isWellFormedUtf8 (const juce::uint8* bytes, int size)
    {
        constexpr juce::uint8 kContinuationLow = 0x80, kContinuationHigh = 0xbf;

        for (int i = 0; i < size && bytes[i] != 0;)
        {
            const auto lead = bytes[i];

            if (lead < 0x80)
            {
                ++i;
                continue;
            }

            // The range of the second byte narrows after the lead bytes at the edges of each length:
            // below it lie over-long forms, above it surrogates or code points past U+10FFFF.
            int length = 0;
            auto secondLow = kContinuationLow, secondHigh = kContinuationHigh;

            if (lead >= 0xc2 && lead <= 0xdf)
                length = 2;
            else if (lead >= 0xe0 && lead <= 0xef)
                length = 3;
            else if (lead >= 0xf0 && lead <= 0xf4)
                length = 4;
            else
                return false;

            if (lead == 0xe0)
                secondLow = 0xa0;
            else if (lead == 0xed)
                secondHigh = 0x9f;
            else if (lead == 0xf0)
                secondLow = 0x90;
            else if (lead == 0xf4)
                secondHigh = 0x8f;

            if (size - i < length || bytes[i + 1] < secondLow || bytes[i + 1] > secondHigh)
                return false;

            for (int k = 2; k < length; ++k)
                if (bytes[i + k] < kContinuationLow || bytes[i + k] > kContinuationHigh)
                    return false;

            i += length;
        }

        return true;
    }

    // The framework's XML parser (JUCE 7) cannot be trusted with every text a host may hand us:
    // - a processing instruction inside an element followed by text ("<a><?x?>t</a>") makes it
    //   skip the instruction as white space, then step back onto it to read the text, for ever;
    // - a document type declaration lets entities refer to themselves, which recurses until the
    //   stack overflows;
    // - deep nesting recurses once per level, so a long enough blob overflows the stack too;
    // - its UTF-8 reader steps over as many bytes as a lead byte announces, so a sequence cut
    //   short at the end of the text makes it read past the end of the buffer; and it decodes an
    //   over-long form as one character but copies names by their bytes, so such a name can be
    //   saved as text that is not UTF-8 at all and that the next load refuses;
    // - an attribute named "base64:..." becomes binary data of a size read from the text
    //   unchecked, so a few bytes can demand any amount of memory;
    // - a hexadecimal character reference cut short by the end of the text ("<a>&#x4") makes it
    //   step over the terminating zero and read on past the buffer. A text can also end early
    //   where the parser reads the name of an unknown entity again as markup, so any such
    //   reference is refused: our saves write characters in decimal.
    // Our own saves hold none of these, so a blob with any of them is ignored like any other
    // unreadable one. The container is read exactly as getXmlFromBinary reads it, so the text
    // checked here is the text the parser would get.
    //
    // Returns why the blob is refused, in a few words, or nullptr when the parser may have it.
    const char* whyUnsafeToParse (const void* data, int sizeInBytes)
    {
        if (data == nullptr || sizeInBytes <= kStateHeaderSize)
            return "it is too short";

        if (juce::ByteOrder::littleEndianInt (data) != kStateMagic)
            return "it lacks the state header";

        const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

        if (length <= 0)
            return "its length field is zero or negative";

        const auto* bytes = static_cast<const char*> (data) + kStateHeaderSize;
        const auto textSize = juce::jmin (sizeInBytes - kStateHeaderSize, length);

        if (! isWellFormedUtf8 (reinterpret_cast<const juce::uint8*> (bytes), textSize))
            return "its text is not well-formed UTF-8";

        const auto text = juce::String::fromUTF8 (bytes, textSize);

        if (text.contains ("<!DOCTYPE"))
            return "it holds a document type declaration";

        if (text.contains (kBinaryAttributePrefix))
            return "it holds a binary attribute";

        if (text.containsIgnoreCase (kHexCharacterReference))
            return "it holds a hexadecimal character reference";

        // The root starts at the first '<' that opens neither an instruction, the declaration
        // included, nor a comment; anything earlier is the prolog, where instructions are harmless.
        // Every '<' that opens none of these, nor an end tag, counts as an element start.
        int elementStarts = 0;
        bool inRoot = false;

        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        {
            if (*p != '<')
                continue;

            const auto next = p[1];

            if (next == '?' || next == '!')
            {
                if (inRoot && next == '?')
                    return "it holds a processing instruction inside the root element";

                continue;
            }

            inRoot = true;

            if (next != '/' && ++elementStarts > kMaxElements)
                return "it holds far more elements than a saved state";
        }

        return nullptr;
    }

    // A property named twice in one node (an attribute repeated in one element) is read from its
    // first occurrence but saved from its last, so the next save would hold another value than
    // the one in effect. Such text is not well-formed XML: ignore it.
    bool hasRepeatedProperty (const juce::ValueTree& node)
    {
        juce::StringArray names;

        for (int i = 0; i < node.getNumProperties(); ++i)
            names.add (node.getPropertyName (i).toString());

        names.sort (false);

        for (int i = 1; i < names.size(); ++i)
            if (names[i] == names[i - 1])
                return true;

        for (const auto& child : node)
            if (hasRepeatedProperty (child))
                return true;

        return false;
    }

    bool hasValueWithOverlongExponent (const juce::ValueTree& restored)
    {
        for (const auto& child : restored)
            if (hasOverlongExponent (child.getProperty (kValueProperty).toString()))
                return true;

        return false;
    }

    int countNodes (const juce::ValueTree& node)
    {
        int count = 1;

        for (const auto& child : node)
            count += countNodes (child);

        return count;
    }

    //==============================================================================
    juce::StringArray parameterIds (juce::AudioProcessorValueTreeState& parameters)
    {
        juce::StringArray ids;

        for (auto* parameter : parameters.processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                ids.add (ranged->paramID);

        return ids;
    }

    double currentValue (juce::AudioProcessorValueTreeState& parameters, const juce::String& id)
    {
        return (double) parameters.getRawParameterValue (id)->load();
    }

    // A parameter the saved state does not name keeps its current value. The framework would
    // reset it to its default and leave its node without a value, so give it a node holding
    // the present value first, written as the framework writes one.
    void addNodesForMissingParameters (juce::ValueTree& restored, juce::AudioProcessorValueTreeState& parameters)
    {
        auto missingIds = parameterIds (parameters);

        for (const auto& child : restored)
            missingIds.removeString (child.getProperty (kIdProperty).toString());

        missingIds.sort (false);

        for (const auto& id : missingIds)
        {
            juce::ValueTree node (kParamNodeType);
            node.setProperty (kIdProperty, id, nullptr);
            node.setProperty (kValueProperty, currentValue (parameters, id), nullptr);
            restored.appendChild (node, nullptr);
        }
    }

    // The framework's number reader accepts "nan" and "inf" (with a sign, with trailing text), and
    // a number too large for a float becomes an infinity when the parameter state narrows it.
    // Clamping cannot mend either: a NaN would reach the audio path and every later save. Such a
    // node keeps its parameter's current value, read the way the parameter state reads it.
    void replaceNonFiniteValues (juce::ValueTree& restored, juce::AudioProcessorValueTreeState& parameters)
    {
        for (auto child : restored)
        {
            const auto id = child.getProperty (kIdProperty).toString();

            if (parameters.getParameter (id) == nullptr || ! child.hasProperty (kValueProperty))
                continue;

            if (! std::isfinite ((float) child.getProperty (kValueProperty)))
                child.setProperty (kValueProperty, currentValue (parameters, id), nullptr);
        }
    }
} // namespace

//==============================================================================
juce::ValueTree readSavedState (const void* data, int sizeInBytes, juce::AudioProcessorValueTreeState& parameters,
                                juce::String* whyRefused)
{
    const auto refuse = [whyRefused] (const juce::String& reason)
    {
        if (whyRefused != nullptr)
            *whyRefused = reason;

        return juce::ValueTree();
    };

    if (const auto* reason = whyUnsafeToParse (data, sizeInBytes))
        return refuse (reason);

    const auto xml = juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr)
        return refuse ("its text is not well-formed XML");

    if (! xml->hasTagName (parameters.state.getType()))
        return refuse ("its root element is <" + xml->getTagName() + ">, not <" + parameters.state.getType().toString()
                       + ">");

    auto restored = juce::ValueTree::fromXml (*xml);

    if (hasRepeatedProperty (restored))
        return refuse ("an element repeats an attribute");

    if (hasValueWithOverlongExponent (restored))
        return refuse ("a value has an exponent longer than any number");

    replaceNonFiniteValues (restored, parameters);
    addNodesForMissingParameters (restored, parameters);

    // Nodes for missing parameters can take a tree that was just inside the bound past it, and its
    // save would then be refused: a project that loads once would not load again.
    if (countNodes (restored) > kMaxElements)
        return refuse ("it holds far more elements than a saved state");

    return restored;
}
