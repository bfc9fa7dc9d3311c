"""Reading the WAV files that the plug-in's hosts and tools write, for the checks that compare them."""

import collections
import struct

WAVE_FORMAT_PCM = 1
WAVE_FORMAT_IEEE_FLOAT = 3
WAVE_FORMAT_EXTENSIBLE = 0xFFFE

WavAudio = collections.namedtuple("WavAudio", "tag channels rate bits samples")


def read_wav(path):
    """A WAV's format and its samples, interleaved, as floats: float files exactly, integer PCM
    scaled to [-1, 1). The tag is the format's own, also inside an extensible format chunk."""
    with open(path, "rb") as source:
        data = source.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError(f"{path}: not a WAV file")
    offset, fmt, samples = 12, None, None
    while offset + 8 <= len(data):
        chunk_id, size = data[offset:offset + 4], struct.unpack("<I", data[offset + 4:offset + 8])[0]
        chunk = data[offset + 8:offset + 8 + size]
        if chunk_id == b"fmt ":
            fmt = struct.unpack("<HHIIHH", chunk[:16])
            if fmt[0] == WAVE_FORMAT_EXTENSIBLE:
                fmt = (struct.unpack("<H", chunk[24:26])[0],) + fmt[1:]
        elif chunk_id == b"data":
            samples = chunk
        offset += 8 + size + (size & 1)
    if fmt is None or samples is None:
        raise ValueError(f"{path}: no format or no data chunk")
    tag, channels, rate, _, _, bits = fmt
    if tag == WAVE_FORMAT_IEEE_FLOAT and bits == 32:
        values = list(struct.unpack(f"<{len(samples) // 4}f", samples))
    elif tag == WAVE_FORMAT_PCM and bits in (16, 24, 32):
        width = bits // 8
        values = [int.from_bytes(samples[i:i + width], "little", signed=True) / (1 << (bits - 1))
                  for i in range(0, len(samples) - width + 1, width)]
    else:
        raise ValueError(f"{path}: format {tag}, {bits} bits")
    return WavAudio(tag, channels, rate, bits, values)
