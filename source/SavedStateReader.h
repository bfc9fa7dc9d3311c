#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

//==============================================================================
// Reads a state blob that a host hands back (the parameter tree as XML inside the framework's
// "VC2!" container) without trusting it: a damaged or hostile project must neither hang, crash
// nor corrupt the plug-in, and must never leave a parameter without a usable value.
//
// Returns the tree to give the parameter state's replaceState, or an invalid tree when the blob
// is to be ignored as a whole (every parameter then keeps its value). In the returned tree:
// - every parameter that the blob does not name has a node holding its current value, so it
//   keeps that value instead of falling back to its default;
// - a "value" that reads as NaN or an infinity (in any spelling the framework's number reader
//   accepts) is replaced by the parameter's current value, so the restore keeps it and the next
//   save writes it.
// A tree of more elements than any save of ours holds by far is refused as a whole, before and after
// those nodes are added, so that whatever is accepted saves to a blob that is accepted again.
// Everything else (clamping and snapping of finite values, unknown nodes kept, the later of two
// nodes with one ID winning) is left to the parameter state, as for any restore.
//
// When the blob is refused and whyRefused is given, it receives the reason in a few words
// ("its text is not well-formed XML"), for tools that must tell their user.
//
// Allocates: call it from the thread that restores the state, never from the audio thread.
juce::ValueTree readSavedState (const void* data, int sizeInBytes, juce::AudioProcessorValueTreeState& parameters,
                                juce::String* whyRefused = nullptr);
