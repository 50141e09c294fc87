/*
 * Defines the shared camera folder, default-constructed as a nonexistent file.
 */
#include "base/CameraFolder.h"

juce::File cameraFolder;
