// Runs a program of the project as a child process, the way a person or the
// desktop would start it, and watches what it writes.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

/** A started child process. Its standard output and error go to files in a scratch
    folder; standard input is /dev/null. The destructor kills a child still running. */
class ChildProgram
{
public:
    struct Options
    {
        std::vector<std::string> arguments;          ///< without the program itself
        std::map<std::string, std::string> environment; ///< set on top of this process's
        std::vector<std::string> unsetEnvironment;
        std::string workingDirectory;
        /** In a process group of its own, which the destructor ends whole: whatever the
            program forked goes with it (a forked child would keep its X connection). */
        bool ownProcessGroup = false;
    };

    ChildProgram (const std::string& program, const Options& options);
    ~ChildProgram();

    /** A program that another program started (the agent's start of Vorniq), through a
        launcher that leaves "<stem>.pid", "<stem>.stderr" and, once the program ended,
        its exit status in "<stem>.status" (see launcherScript). Waits up to timeoutMs
        for the pid; null when none came. */
    static std::unique_ptr<ChildProgram> adopt (const std::string& stem, int timeoutMs);

    /** A shell script that runs its arguments as adopt expects, with the stem taken
        from the environment variable stemVariable. */
    static std::string launcherScript (const std::string& stemVariable, const std::vector<std::string>& command);

    /** True while the process has not ended. */
    bool isRunning();

    /** The exit status once the process ended by itself within timeoutMs (a death by
        a signal gives 128 + the signal), or nothing. */
    std::optional<int> waitForExit (int timeoutMs);

    /** Waits until standard error holds text; false when the time ran out or the
        process ended without writing it. */
    bool waitForStandardError (const std::string& text, int timeoutMs);

    /** Sends a signal. */
    void sendSignal (int signalNumber);

    std::string standardOutput() const;
    std::string standardError() const;
    pid_t getPid() const { return pid; }

private:
    ChildProgram() = default;

    pid_t pid = -1;
    bool ownProcessGroup = false;
    std::string statusPath;     ///< set only for an adopted program
    std::optional<int> exitStatus;
    std::string folder, outPath, errPath;
};

/** A folder of its own under the temporary folder, removed with everything in it. */
class ScratchFolder
{
public:
    ScratchFolder();
    ~ScratchFolder();

    const std::string& path() const { return folderPath; }
    std::string operator/ (const std::string& child) const { return folderPath + "/" + child; }

private:
    std::string folderPath;
};

/** Reads a whole file; empty when it cannot be read. */
std::string readTextFile (const std::string& path);

/** Writes a whole file, creating its folders. */
void writeTextFile (const std::string& path, const std::string& text);
