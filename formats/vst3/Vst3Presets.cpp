/*
 * Builds each factory preset as a VST 3 preset file in memory and writes one file per preset.
 * vst3PresetFile writes the header with a zero placeholder for the list offset. It then appends
 * the component-state and meta-information chunks, recording where each lands, adds the chunk
 * list, and finally seeks back to patch the list's offset into the header. writeVst3Presets runs
 * this over kPresets and stops at the first file it cannot write.
 */
#include "Vst3Presets.h"

#include "PresetContents.h"

#include <iterator>

// With VST2 replacement on, the adapter derives its class ID from the VST2 ID instead.
#if JUCE_VST3_CAN_REPLACE_VST2
#error "The preset files carry the class ID of a plug-in that does not replace a VST2 plug-in."
#endif

namespace presets
{
    namespace
    {
        // The adapter's audio component class ID: two fixed words, then the manufacturer code and
        // the plug-in code.
        constexpr juce::uint32 kClassIdWords[] { 0xABCDEF01u, 0x9182FAEBu, JucePlugin_ManufacturerCode,
                                                 JucePlugin_PluginCode };

        // The header: the ID "VST3", the format's version (32 bits), the class ID in ASCII and the
        // offset of the chunk list (64 bits). Numbers are little-endian throughout.
        constexpr juce::int32 kFormatVersion = 1;
        constexpr size_t kChunkIdLength = 4;
        constexpr size_t kClassIdLength = 32;
        // The header's list-offset field starts after the ID, version and class ID: 4 + 4 + 32 =
        // byte 40.
        constexpr juce::int64 kListOffsetPosition = kChunkIdLength + sizeof (juce::int32) + kClassIdLength;

        // Where one chunk landed: its four-character ID, its byte offset from the start of the
        // file and its length, as the chunk list records them.
        struct Chunk
        {
            const char* id;
            juce::int64 offset, size;
        };

        // Every attribute is a write-protected string, and the newline characters are set so that
        // the text holds line feeds only.
        juce::String metaInfo (const FactoryPreset& preset)
        {
            juce::XmlElement info ("MetaInfo");

            const auto addAttribute = [&info] (const char* id, const juce::String& value)
            {
                auto* attribute = info.createNewChildElement ("Attr");
                attribute->setAttribute ("id", id);
                attribute->setAttribute ("value", value);
                attribute->setAttribute ("type", "string");
                attribute->setAttribute ("flags", "writeProtected");
            };

            addAttribute ("MediaType", "VstPreset");
            addAttribute ("PlugInName", JucePlugin_Name);
            addAttribute ("PlugInCategory", JucePlugin_Vst3Category);
            addAttribute ("Name", preset.name);
            auto format = juce::XmlElement::TextFormat();
            format.newLineChars = "\n";
            return info.toString (format);
        }

        // The offset is taken before the data goes in, so it is absolute within the file.
        Chunk writeChunk (juce::MemoryOutputStream& out, const char* id, const void* data, size_t size)
        {
            const Chunk chunk { id, out.getPosition(), (juce::int64) size };
            out.write (data, size);
            return chunk;
        }
    } // namespace

    juce::String vst3ClassId()
    {
        juce::String id;

        // Each 32-bit word becomes eight zero-padded hex digits, so four words fill the header's
        // 32-byte slot; a word of 0x1A becomes 0000001A.
        for (const auto word : kClassIdWords)
            id << juce::String::toHexString ((juce::int64) word).paddedLeft ('0', 8).toUpperCase();

        return id;
    }

    juce::MemoryBlock vst3PresetFile (const FactoryPreset& preset)
    {
        juce::MemoryOutputStream out;
        out.write ("VST3", kChunkIdLength);
        out.writeInt (kFormatVersion);
        out.write (vst3ClassId().toRawUTF8(), kClassIdLength);
        out.writeInt64 (0); // the chunk list's offset, known once the chunks are written

        const auto state = stateOf (preset);
        const auto info = metaInfo (preset).toStdString();
        const Chunk chunks[] { writeChunk (out, "Comp", state.getData(), state.getSize()),
                               writeChunk (out, "Info", info.data(), info.size()) };

        // The list follows the last chunk: its ID, the chunk count (2), then each chunk's ID,
        // 64-bit offset and 64-bit size.
        const auto listOffset = out.getPosition();
        out.write ("List", kChunkIdLength);
        out.writeInt ((int) std::size (chunks));

        for (const auto& chunk : chunks)
        {
            out.write (chunk.id, kChunkIdLength);
            out.writeInt64 (chunk.offset);
            out.writeInt64 (chunk.size);
        }

        // Overwrites the zero placeholder at byte 40 in place.
        out.setPosition (kListOffsetPosition);
        out.writeInt64 (listOffset);
        return out.getMemoryBlock();
    }

    juce::Result writeVst3Presets (const juce::File& folder)
    {
        // Succeeds when the folder already exists, so repeated runs overwrite the earlier files.
        if (const auto created = folder.createDirectory(); created.failed())
            return created;

        for (const auto& preset : kPresets)
        {
            // The preset's name is used as it stands, so presets sharing a name leave only the
            // later file.
            const auto file = folder.getChildFile (juce::String (preset.name) + ".vstpreset");
            const auto data = vst3PresetFile (preset);

            if (! file.replaceWithData (data.getData(), data.getSize()))
                return juce::Result::fail ("cannot write " + file.getFullPathName());
        }

        return juce::Result::ok();
    }
} // namespace presets
