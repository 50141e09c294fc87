/*
 * Keeps the tool's verbs in one registry that static Registration objects fill before main, and
 * lets the dispatcher list them by name, find one and build the usage text of all. Alongside it
 * are the helpers the verbs share: error reports that return the matching exit status, paths
 * resolved from the working folder, the reading of times in seconds, and running a job on a worker
 * thread while the message thread keeps dispatching.
 */
#include "cli/Verb.h"

#include <juce_events/juce_events.h>

#include <cmath>

#include <algorithm>
#include <atomic>
#include <iostream>
#include <memory>
#include <thread>

namespace
{
    // Built on first use, so registrations from any file's static initialisation
    // find it ready.
    std::vector<std::unique_ptr<Verb>>& registeredVerbs()
    {
        static std::vector<std::unique_ptr<Verb>> verbs;
        return verbs;
    }
}

Verb::Registration::Registration (const char* name, std::initializer_list<const char*> usageLines, Run run)
{
    auto verb = std::make_unique<Verb>();
    verb->name = name;

    for (auto* line : usageLines)
        verb->usageLines.add (line);

    verb->run = std::move (run);
    // Duplicate names are caught only by this debug assertion; otherwise both are kept and find
    // returns the one registered first.
    jassert (Verb::find (verb->name) == nullptr);
    registeredVerbs().push_back (std::move (verb));
}

std::vector<const Verb*> Verb::getAll()
{
    std::vector<const Verb*> all;

    for (auto& verb : registeredVerbs())
        all.push_back (verb.get());

    // Registration order follows static initialisation across files, which the language leaves
    // unspecified, so the list is sorted to keep the help stable.
    std::sort (all.begin(), all.end(), [] (auto* a, auto* b) { return a->name < b->name; });
    return all;
}

const Verb* Verb::find (const juce::String& name)
{
    for (auto& verb : registeredVerbs())
        if (verb->name == name)
            return verb.get();

    return nullptr;
}

juce::String Verb::getUsage()
{
    juce::String usage ("usage:\n");

    for (auto* verb : getAll())
        for (auto& line : verb->usageLines)
            usage << "  vorniq-cli " << line << "\n";

    usage << "  vorniq-cli help\n";
    return usage;
}

int reportFailure (const juce::String& message)
{
    std::cerr << "vorniq-cli: " << message << std::endl;
    return ExitStatus::failure;
}

int reportUsageError (const juce::String& message, const Verb& verb)
{
    std::cerr << "vorniq-cli: " << message << "\nusage:\n";

    for (auto& line : verb.usageLines)
        std::cerr << "  vorniq-cli " << line << "\n";

    std::cerr << std::flush;
    return ExitStatus::usage;
}

juce::File fileFromArgument (const juce::String& argument)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (argument);
}

bool parseSeconds (const juce::String& text, double& seconds)
{
    auto trimmed = text.trim();
    auto digitsBefore = trimmed.upToFirstOccurrenceOf (".", false, false);
    auto digitsAfter = trimmed.fromFirstOccurrenceOf (".", false, false);

    // Example: "2." splits into "2" and "" and passes. "." leaves two empty parts and fails.
    // "1.2.3" leaves "2.3" after the first dot and fails. A string without a dot has all of its
    // digits before.
    if (! trimmed.containsOnly ("0123456789.") || digitsAfter.containsChar ('.')
        || (digitsBefore.isEmpty() && digitsAfter.isEmpty()))
        return false;

    seconds = trimmed.getDoubleValue();
    return std::isfinite (seconds) && seconds >= 0.0;
}

void runWhileDispatching (const std::function<void()>& work)
{
    std::atomic<bool> finished { false };
    std::thread worker ([&]
    {
        work();
        finished = true;
    });

    // The flag is polled between dispatch slices of up to 10 ms, so the return can trail the work
    // by that long; the join then makes the work's writes visible to the caller.
    while (! finished.load())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    worker.join();
}
