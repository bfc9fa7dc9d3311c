#include "Benchmarks.h"

#include "PluginProcessor.h"
#include "ReferenceSignalPath.h"
#include "ScalarReferenceReverb.h"
#include "StereoReverb.h"

#if ORVANE_HAS_LV2
#include "Lv2TestHost.h"
#endif

#if ORVANE_HAS_CLAP
#include "ClapTestHost.h"
#endif

#include <malloc.h>
#include <time.h>

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace
{
    constexpr int kChannels = 2;
    constexpr std::array<double, 2> kRates { 44100.0, 96000.0 };
    constexpr std::array<int, 4> kBlockSizes { 32, 128, 512, 2048 };
    // The block sizes CLAP hosts typically run at.
    constexpr std::array<int, 3> kClapBlockSizes { 64, 256, 1024 };
    constexpr std::array<int, 3> kEngineBlockSizes { 64, 256, 1024 };

    // The preset every benchmark runs with, in the processor and in the framework path alike.
    const FactoryPreset& benchmarkPreset()
    {
        for (const auto& preset : kPresets)
            if (juce::String (preset.name) == "Hall")
                return preset;

        return kPresets.front();
    }

    juce::AudioBuffer<float> makeNoise (int numSamples)
    {
        juce::Random random (1234);
        juce::AudioBuffer<float> buffer (kChannels, numSamples);

        for (int channel = 0; channel < kChannels; ++channel)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (channel, i, 0.5f * (random.nextFloat() * 2.0f - 1.0f));

        return buffer;
    }

    // Seconds of audio per second of CPU, from the audio each iteration handles.
    void setRealTimeFactor (benchmark::State& state, int samplesPerIteration, double sampleRate)
    {
        state.counters["rtf"] = benchmark::Counter ((double) samplesPerIteration / sampleRate,
                                                    benchmark::Counter::kIsIterationInvariantRate);
    }

    //==============================================================================
    // The tests' reference model of the chain, written straight on the framework's pieces with
    // nothing of the plug-in's own, with the same preset: what processBlock costs at the least. It
    // measures the output peaks as the processor does for its meters. With the scalar reverb in
    // place of the framework's, it is what processBlock cost before the reverb's block engine (the
    // same stages; the processor's guards against non-finite samples, about 1 to 2 %, aside).
    template <typename Reverb>
    class ModelPath final
    {
    public:
        void prepare (double sampleRate, int blockSize)
        {
            // Hall names all five continuous values; the switches as a fresh instance has them.
            const auto valueOf = [] (const char* parameterId)
            {
                return findPresetValue (benchmarkPreset(), parameterId)->plainValue;
            };
            settings = { valueOf (ParamIds::preDelay),
                         valueOf (ParamIds::roomSize),
                         valueOf (ParamIds::damping),
                         valueOf (ParamIds::width),
                         valueOf (ParamIds::mix),
                         false,
                         true,
                         false };
            path.prepare (sampleRate, blockSize, kChannels, settings);
        }

        void process (juce::AudioBuffer<float>& buffer)
        {
            path.process (buffer, settings);

            peakLeft = buffer.getMagnitude (0, 0, buffer.getNumSamples());
            peakRight = buffer.getMagnitude (1, 0, buffer.getNumSamples());
            benchmark::DoNotOptimize (peakLeft);
            benchmark::DoNotOptimize (peakRight);
        }

    private:
        reference::SignalPathWith<Reverb> path;
        reference::Settings settings {};
        float peakLeft = 0.0f, peakRight = 0.0f;
    };

    using FrameworkPath = ModelPath<reference::DefaultReverb>;
    using ScalarReverbModelPath = ModelPath<ScalarReferenceReverb>;

    //==============================================================================
    // The reverb alone, stereo, as processBlock drives it: its parameters handed over before every
    // block (wet 1, dry 0, the Hall preset's room size, damping and width), or, automated, moved a
    // little every block so that its smoothed values glide all the time. The scalar reverb that the
    // block engine replaced, or the engine at the given width.
    template <typename Reverb, StereoReverb::Engine engine = StereoReverb::Engine::automatic, bool automated = false>
    class ReverbPath final
    {
    public:
        void prepare (double sampleRate, int blockSize)
        {
            if constexpr (std::is_same_v<Reverb, StereoReverb>)
                reverb.setEngine (engine);

            reverb.prepare ({ sampleRate, (juce::uint32) blockSize, (juce::uint32) kChannels });
            reverb.reset();

            parameters.roomSize = findPresetValue (benchmarkPreset(), ParamIds::roomSize)->plainValue;
            parameters.damping = findPresetValue (benchmarkPreset(), ParamIds::damping)->plainValue;
            parameters.width = findPresetValue (benchmarkPreset(), ParamIds::width)->plainValue;
            parameters.wetLevel = 1.0f;
            parameters.dryLevel = 0.0f;
        }

        void process (juce::AudioBuffer<float>& buffer)
        {
            if constexpr (automated)
            {
                constexpr float kStep = 0.01f;
                parameters.roomSize += (blocks++ % 2 == 0) ? kStep : -kStep;
                parameters.width += (blocks % 3 == 0) ? kStep : -kStep / 2.0f;
            }

            reverb.setParameters (parameters);
            juce::dsp::AudioBlock<float> block (buffer);
            reverb.process (juce::dsp::ProcessContextReplacing<float> (block));
        }

    private:
        Reverb reverb;
        juce::Reverb::Parameters parameters;
        int blocks = 0;
    };

    using ScalarReverbPath = ReverbPath<ScalarReferenceReverb>;
    template <StereoReverb::Engine engine, bool automated = false>
    using EngineReverbPath = ReverbPath<StereoReverb, engine, automated>;
    using AutomatedScalarReverbPath = ReverbPath<ScalarReferenceReverb, StereoReverb::Engine::automatic, true>;

    std::unique_ptr<AudioPluginAudioProcessor> makeProcessor (double sampleRate, int blockSize)
    {
        auto processor = std::make_unique<AudioPluginAudioProcessor>();
        applyFactoryPreset (processor->parameters, benchmarkPreset());
        processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor->prepareToPlay (sampleRate, blockSize);
        return processor;
    }

    // The plug-in's processor behind the same two calls as the framework path, so that every
    // benchmark below is written once for both.
    class PluginPath final
    {
    public:
        void prepare (double sampleRate, int blockSize) { processor = makeProcessor (sampleRate, blockSize); }
        void process (juce::AudioBuffer<float>& buffer) { processor->processBlock (buffer, midi); }

    private:
        std::unique_ptr<AudioPluginAudioProcessor> processor;
        juce::MidiBuffer midi;
    };

#if ORVANE_HAS_LV2
    // Our LV2 as an LV2 host drives it: ports connected every block (as Ardour does), input and
    // output on the same buffer, the controls at their defaults.
    class Lv2Path final
    {
    public:
        void prepare (double sampleRate, int blockSize)
        {
            host = std::make_unique<lv2test::Host> (
                sampleRate, true,
                std::vector { lv2test::option (LV2_BUF_SIZE__maxBlockLength, LV2_ATOM__Int, (int32_t) blockSize) },
                blockSize);
            host->activate();
        }

        void process (juce::AudioBuffer<float>& buffer)
        {
            auto* descriptor = orvaneLv2Descriptor();
            auto* instance = &host->instance();

            for (int channel = 0; channel < kChannels; ++channel)
            {
                descriptor->connect_port (instance, lv2ports::kAudioIn + (uint32_t) channel,
                                          buffer.getWritePointer (channel));
                descriptor->connect_port (instance, lv2ports::kAudioOut + (uint32_t) channel,
                                          buffer.getWritePointer (channel));
            }

            descriptor->run (instance, (uint32_t) buffer.getNumSamples());
        }

    private:
        std::unique_ptr<lv2test::Host> host;
    };
#endif

#if ORVANE_HAS_CLAP
    // Our CLAP as a CLAP host drives it: the block in place, an empty event list, the parameters
    // set to the same preset by events before the run.
    class ClapPath final
    {
    public:
        void prepare (double sampleRate, int blockSize)
        {
            instance = std::make_unique<claptest::Instance>();
            claptest::InputEvents preset;

            for (const auto& [parameterId, plainValue] : presetParameterValues (benchmarkPreset()))
                preset.addParameterValue (0, clapparams::kClapIds[(std::size_t) parameterIndexOf (parameterId)].clapId,
                                          plainValue);

            instance->params().flush (instance->plugin, &preset.list, &instance->outputEvents.list);
            instance->activate (sampleRate, (uint32_t) blockSize);
        }

        void process (juce::AudioBuffer<float>& buffer)
        {
            instance->process (buffer.getWritePointer (0), buffer.getWritePointer (1),
                               (uint32_t) buffer.getNumSamples());
        }

    private:
        std::unique_ptr<claptest::Instance> instance;
    };
#endif

    // numBlocks blocks of the input, each a fresh copy processed in place, as a host hands them over.
    template <typename Path>
    void processCopies (Path& path, juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<float>& input,
                        int numBlocks)
    {
        for (int i = 0; i < numBlocks; ++i)
        {
            buffer.makeCopyOf (input, true);
            path.process (buffer);
        }
    }

    template <typename Path>
    void processSilence (Path& path, juce::AudioBuffer<float>& buffer, int numBlocks)
    {
        for (int i = 0; i < numBlocks; ++i)
        {
            buffer.clear();
            path.process (buffer);
        }
    }

    // A second of signal, then silence far enough for the tail to reach the denormal range.
    void bringIntoTheTail (PluginPath& path, juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<float>& input,
                           double sampleRate, int blockSize)
    {
        constexpr double kSignalSeconds = 1.0;
        constexpr double kDecaySeconds = 20.0;
        processCopies (path, buffer, input, (int) (kSignalSeconds * sampleRate) / blockSize);
        processSilence (path, buffer, (int) (kDecaySeconds * sampleRate) / blockSize);
    }

    template <typename Path>
    std::vector<std::unique_ptr<Path>> preparePaths (int count, double sampleRate, int blockSize)
    {
        std::vector<std::unique_ptr<Path>> paths;

        for (int i = 0; i < count; ++i)
        {
            paths.push_back (std::make_unique<Path>());
            paths.back()->prepare (sampleRate, blockSize);
        }

        return paths;
    }

    //==============================================================================
    template <typename Path>
    void oneBlock (benchmark::State& state, double sampleRate, int blockSize)
    {
        Path path;
        path.prepare (sampleRate, blockSize);
        const auto input = makeNoise (blockSize);
        juce::AudioBuffer<float> buffer (kChannels, blockSize);

        for (auto _ : state)
            processCopies (path, buffer, input, 1);

        setRealTimeFactor (state, blockSize, sampleRate);
    }

    // After the input stops, the tail decays towards the denormal range; with denormals flushed
    // a silent block must cost no more than a block of signal.
    void processorTail (benchmark::State& state, double sampleRate, int blockSize)
    {
        PluginPath path;
        path.prepare (sampleRate, blockSize);
        const auto input = makeNoise (blockSize);
        juce::AudioBuffer<float> buffer (kChannels, blockSize);
        bringIntoTheTail (path, buffer, input, sampleRate, blockSize);

        for (auto _ : state)
            processSilence (path, buffer, 1);

        setRealTimeFactor (state, blockSize, sampleRate);
    }

    // Several instances, one block each in turn, as a host runs many tracks on one thread; with the
    // bare framework path it tells what many instances cost in memory traffic whatever code runs them.
    template <typename Path>
    void instancesInTurn (benchmark::State& state, int numInstances)
    {
        constexpr double sampleRate = 48000.0;
        constexpr int blockSize = 512;
        auto paths = preparePaths<Path> (numInstances, sampleRate, blockSize);
        const auto input = makeNoise (blockSize);
        juce::AudioBuffer<float> buffer (kChannels, blockSize);

        for (auto _ : state)
            for (auto& path : paths)
                processCopies (*path, buffer, input, 1);

        setRealTimeFactor (state, blockSize * numInstances, sampleRate);
    }

    //==============================================================================
    double threadCpuNanoseconds()
    {
        timespec now {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
        return (double) now.tv_sec * 1.0e9 + (double) now.tv_nsec;
    }

    // Two workloads in alternating runs inside one benchmark, so whatever else the machine does
    // falls on both alike; reports the ratio of their CPU times (second / first) as "ratio".
    // On a shared machine this is far steadier than dividing two separately measured benchmarks.
    template <typename First, typename Second>
    void measurePair (benchmark::State& state, First&& first, Second&& second)
    {
        double firstNs = 0.0, secondNs = 0.0;
        auto secondGoesFirst = false;

        for (auto _ : state)
        {
            // Alternate the order, so neither always finds the caches as the other left them.
            const auto start = threadCpuNanoseconds();
            secondGoesFirst ? second() : first();
            const auto middle = threadCpuNanoseconds();
            secondGoesFirst ? first() : second();
            const auto end = threadCpuNanoseconds();

            (secondGoesFirst ? secondNs : firstNs) += middle - start;
            (secondGoesFirst ? firstNs : secondNs) += end - middle;
            secondGoesFirst = ! secondGoesFirst;
        }

        state.counters["ratio"] = firstNs > 0.0 ? secondNs / firstNs : 0.0;
        state.counters["first_us"] = benchmark::Counter (firstNs * 1.0e-3, benchmark::Counter::kAvgIterations);
        state.counters["second_us"] = benchmark::Counter (secondNs * 1.0e-3, benchmark::Counter::kAvgIterations);
    }

    // Enough blocks per run that the clock readings cost nothing in comparison.
    constexpr int kSamplesPerPairedRun = 8192;

    // The same input through two paths prepared alike, in alternation: second / first.
    template <typename FirstPath, typename SecondPath>
    void pairedPaths (benchmark::State& state, double sampleRate, int blockSize)
    {
        const auto blocksPerRun = juce::jmax (1, kSamplesPerPairedRun / blockSize);
        FirstPath first;
        first.prepare (sampleRate, blockSize);
        SecondPath second;
        second.prepare (sampleRate, blockSize);
        const auto input = makeNoise (blockSize);
        juce::AudioBuffer<float> buffer (kChannels, blockSize);

        measurePair (state, [&] { processCopies (first, buffer, input, blocksPerRun); },
                     [&] { processCopies (second, buffer, input, blocksPerRun); });
    }

    void pairedSignalAndTail (benchmark::State& state)
    {
        constexpr double sampleRate = 48000.0;
        constexpr int blockSize = 512;
        const auto blocksPerRun = kSamplesPerPairedRun / blockSize;
        PluginPath withSignal, inTail;
        withSignal.prepare (sampleRate, blockSize);
        inTail.prepare (sampleRate, blockSize);
        const auto input = makeNoise (blockSize);
        juce::AudioBuffer<float> buffer (kChannels, blockSize);
        bringIntoTheTail (inTail, buffer, input, sampleRate, blockSize);

        measurePair (state, [&] { processCopies (withSignal, buffer, input, blocksPerRun); },
                     [&] { processSilence (inTail, buffer, blocksPerRun); });
    }

    void pairedOneAndManyInstances (benchmark::State& state, int numInstances)
    {
        constexpr double sampleRate = 48000.0;
        constexpr int blockSize = 512;
        auto paths = preparePaths<PluginPath> (numInstances + 1, sampleRate, blockSize);
        const auto input = makeNoise (blockSize);
        juce::AudioBuffer<float> buffer (kChannels, blockSize);

        measurePair (state,
                     // One instance, as many blocks as the others get together.
                     [&] { processCopies (*paths.back(), buffer, input, numInstances); }, [&]
        {
            for (int i = 0; i < numInstances; ++i)
                processCopies (*paths[(size_t) i], buffer, input, 1);
        });
    }

    template <typename Function, typename... Args>
    void add (const std::string& name, Function function, Args... args)
    {
        benchmark::RegisterBenchmark (name.c_str(), [=] (benchmark::State& state)
        {
            function (state, args...);
        })->Unit (benchmark::kMicrosecond);
    }

    std::size_t heapBytesInUse()
    {
        const auto info = mallinfo2();
        return info.uordblks + info.hblkhd; // small blocks in use plus mapped large blocks
    }
} // namespace

//==============================================================================
void registerProcessorBenchmarks()
{
    for (auto rate : kRates)
        for (auto block : kBlockSizes)
        {
            const auto suffix = "/" + std::to_string ((int) rate) + "/" + std::to_string (block);
            add ("framework" + suffix, oneBlock<FrameworkPath>, rate, block);
            add ("processor" + suffix, oneBlock<PluginPath>, rate, block);
            add ("paired" + suffix, pairedPaths<FrameworkPath, PluginPath>, rate, block);
#if ORVANE_HAS_LV2
            // The processor driven directly against the same processor behind our LV2 adapter.
            add ("paired-lv2" + suffix, pairedPaths<PluginPath, Lv2Path>, rate, block);
#endif
        }

    // The reverb's block engine against the scalar reverb it replaced, alone and inside processBlock,
    // at the block sizes hosts typically run at.
    using Engine = StereoReverb::Engine;

    for (auto block : kEngineBlockSizes)
    {
        const auto suffix = "/48000/" + std::to_string (block);
        add ("reverb-four-lanes" + suffix, pairedPaths<ScalarReverbPath, EngineReverbPath<Engine::fourLanes>>, 48000.0,
             block);
        add ("reverb-four-lanes-automated" + suffix,
             pairedPaths<AutomatedScalarReverbPath, EngineReverbPath<Engine::fourLanes, true>>, 48000.0, block);

        if (StereoReverb::isAvailable (Engine::avx))
        {
            add ("reverb-avx" + suffix, pairedPaths<ScalarReverbPath, EngineReverbPath<Engine::avx>>, 48000.0, block);
            add ("reverb-avx-automated" + suffix,
                 pairedPaths<AutomatedScalarReverbPath, EngineReverbPath<Engine::avx, true>>, 48000.0, block);
        }

        add ("processor-engine" + suffix, pairedPaths<ScalarReverbModelPath, PluginPath>, 48000.0, block);
    }

#if ORVANE_HAS_CLAP
    // The processor driven directly against the same processor behind our CLAP adapter.
    for (auto block : kClapBlockSizes)
        add ("paired-clap/48000/" + std::to_string (block), pairedPaths<PluginPath, ClapPath>, 48000.0, block);
#endif

    add ("signal/48000/512", oneBlock<PluginPath>, 48000.0, 512);
    add ("tail/48000/512", processorTail, 48000.0, 512);

    add ("instances/1", instancesInTurn<PluginPath>, 1);
    add ("instances/64", instancesInTurn<PluginPath>, 64);
    add ("framework-instances/1", instancesInTurn<FrameworkPath>, 1);
    add ("framework-instances/64", instancesInTurn<FrameworkPath>, 64);

    add ("paired-tail/48000/512", pairedSignalAndTail);
    // Fewer instances too: where the ratio starts to grow shows when their state outgrows the cache.
    for (auto count : { 4, 16, 64 })
        add ("paired-instances/" + std::to_string (count), pairedOneAndManyInstances, count);
}

std::size_t measureBytesPerInstance()
{
    constexpr double sampleRate = 192000.0;
    constexpr int blockSize = 4096;
    constexpr int count = 8;

    // One instance first, so that what the framework allocates once per process is not counted.
    makeProcessor (sampleRate, blockSize).reset();

    const auto before = heapBytesInUse();
    std::vector<std::unique_ptr<AudioPluginAudioProcessor>> processors;

    for (int i = 0; i < count; ++i)
        processors.push_back (makeProcessor (sampleRate, blockSize));

    return (heapBytesInUse() - before) / count;
}
