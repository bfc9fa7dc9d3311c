#include "Lv2Turtle.h"

#include <iostream>

// Build step: writes the LV2 bundle's Turtle files into the bundle folder given.
int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: " << argv[0] << " BUNDLE_DIR\n";
        return 2;
    }

    const auto result = lv2turtle::writeBundle (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));

    if (result.failed())
    {
        std::cerr << result.getErrorMessage() << '\n';
        return 1;
    }

    return 0;
}
