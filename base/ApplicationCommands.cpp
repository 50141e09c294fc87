/*
 * Holds one lazily created command manager in a function-local unique_ptr. getCommandManager
 * creates it when absent, and deleteCommandManager destroys it, so that the next request builds a
 * fresh one.
 */
#include "base/ApplicationCommands.h"
#include "base/ThreadRules.h"

namespace
{
    std::unique_ptr<juce::ApplicationCommandManager>& commandManager()
    {
        static std::unique_ptr<juce::ApplicationCommandManager> manager;
        return manager;
    }
}

juce::ApplicationCommandManager& getCommandManager()
{
    VQ_ASSERT_MESSAGE_THREAD;

    auto& manager = commandManager();

    if (manager == nullptr)
        manager = std::make_unique<juce::ApplicationCommandManager>();

    return *manager;
}

void deleteCommandManager()
{
    VQ_ASSERT_MESSAGE_THREAD;

    commandManager().reset();
}
